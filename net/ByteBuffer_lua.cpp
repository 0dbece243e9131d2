// Script view of ByteBuffer. Byte arrays are Lua strings; a native address is a light
// userdata that must lie inside the message body being handed to "OnSocket", and a Lua
// string is accepted in its place.
#include "net/ByteBuffer.h"
#include "net/NetworkManager.h"
#include "platform/lua/Lua.h"

namespace shell {

namespace {

ByteArrayPtr Copy(std::span<const uint8_t> bytes) { return std::make_shared<ByteArray>(bytes.begin(), bytes.end()); }

}  // namespace

LUMORA_LUA_BINDING(ByteBuffer) {
  lua::Enum<ByteBuffer::EState>("EState")
      .Value("ReadAhead", ByteBuffer::EState::ReadAhead)
      .Value("WriteAhead", ByteBuffer::EState::WriteAhead)
      .Value("ReadWriteAreEqual", ByteBuffer::EState::ReadWriteAreEqual);

  lua::Class<ByteBuffer>("ByteBuffer", "Growable byte buffer with read and write positions and a byte order")
      .Constructor([](bool isLittleEndian) { return std::make_unique<ByteBuffer>(isLittleEndian); }, "(isLittleEndian) A view without storage")
      .Constructor([](int32_t size, bool isLittleEndian) { return std::make_unique<ByteBuffer>(size, isLittleEndian); },
                   "(size, isLittleEndian) Zeroed storage of size bytes")
      .Constructor([](std::span<const uint8_t> buffer, bool isLittleEndian) { return std::make_unique<ByteBuffer>(Copy(buffer), isLittleEndian); },
                   "(buffer, isLittleEndian) Holds a copy of the bytes, all unread")
      .Constructor(
          [](std::span<const uint8_t> buffer, int32_t start, int32_t length, bool isLittleEndian) {
            return std::make_unique<ByteBuffer>(Copy(buffer), start, length, isLittleEndian);
          },
          "(buffer, start, length, isLittleEndian) Holds a copy; the bytes [start, start + length) are unread")
      .Property("Buffer", [](const ByteBuffer& b) { return b.Buffer() ? *b.Buffer() : ByteArray(); }, "The whole storage as bytes")
      .Property("Size", &ByteBuffer::Size)
      .Property("BlockSize", &ByteBuffer::BlockSize, &ByteBuffer::SetBlockSize)
      .Property("ReadPosition", &ByteBuffer::ReadPosition)
      .Property("WritePosition", &ByteBuffer::WritePosition)
      .Property("Count", &ByteBuffer::Count)
      .Property("IsLittleEndian", &ByteBuffer::IsLittleEndian)
      .Property(
          "UserData",
          [](const ByteBuffer& b) {
            auto v = std::static_pointer_cast<lua::LuaValue>(b.OwnerValue());
            return v ? *v : lua::LuaValue();
          },
          [](ByteBuffer& b, lua::LuaValue v) { b.SetOwnerValue(v.IsNil() ? nullptr : std::make_shared<lua::LuaValue>(std::move(v))); },
          "Any value kept with the buffer")
      .Method("SetBuffer", [](ByteBuffer& b, std::span<const uint8_t> buffer, int32_t start, int32_t length) { b.SetBuffer(Copy(buffer), start, length); },
              "(buffer, start, length) Points at a copy of the bytes")
      .Method("MoveReadPosition", &ByteBuffer::MoveReadPosition, "(length) An error when the position would leave 0..Size")
      .Method("MoveWritePosition", &ByteBuffer::MoveWritePosition, "(length) An error when the position would leave 0..Size")
      .Method("MoveReadPositionTo", &ByteBuffer::MoveReadPositionTo, "(index) An error outside 0..Size")
      .Method("MoveWritePositionTo", &ByteBuffer::MoveWritePositionTo, "(index) An error outside 0..Size")
      .Method("Read", [](ByteBuffer& b, int32_t length) { return b.Read(length); }, "(length) The next bytes")
      .Method(
          "Read",
          [](ByteBuffer& b, lua::InOut<ByteArray>& destinationArray, int32_t destinationIndex, int32_t length) {
            b.Read(destinationArray.value, destinationIndex, length);
          },
          "(destinationArray, destinationIndex, length) The array with the next bytes copied in")
      .Method("ReadBool", &ByteBuffer::ReadBool)
      .Method("ReadByte", &ByteBuffer::ReadByte)
      .Method("ReadShort", &ByteBuffer::ReadShort)
      .Method("ReadUshort", &ByteBuffer::ReadUshort)
      .Method("ReadChar", [](ByteBuffer& b) { return static_cast<int32_t>(b.ReadChar()); }, "A UTF-16 code unit")
      .Method("ReadInt", &ByteBuffer::ReadInt)
      .Method("ReadUInt", &ByteBuffer::ReadUInt)
      .Method("ReadLong", &ByteBuffer::ReadLong)
      .Method("ReadFloat", &ByteBuffer::ReadFloat)
      .Method("ReadDouble", &ByteBuffer::ReadDouble)
      .Method("ReadString", [](ByteBuffer& b) { return b.ReadString(); }, "Text with a 16-bit byte count in front")
      .Method("ReadString", [](ByteBuffer& b, int32_t len) { return b.ReadString(len); }, "(len) len bytes of text")
      .Method("Write", [](ByteBuffer& b, std::span<const uint8_t> sourceArray) { b.Write(sourceArray.data(), static_cast<int32_t>(sourceArray.size())); },
              "(sourceArray) Appends the bytes")
      .Method("Write", [](ByteBuffer& b, const void* source, int32_t sourceLength) { b.Write(NetworkManager::ScriptMemory(source, sourceLength).data(), sourceLength); },
              "(address, sourceLength) Appends bytes of a received message body")
      .Method("Write", [](ByteBuffer& b, std::span<const uint8_t> source, int32_t sourceLength) { b.Write(NetworkManager::ScriptMemory(source, sourceLength).data(), sourceLength); },
              "(source, sourceLength) Appends the first sourceLength bytes of a string")
      .Method(
          "Write",
          [](ByteBuffer& b, std::span<const uint8_t> sourceArray, int32_t sourceIndex, int32_t length) {
            if (sourceIndex < 0 || length < 0 || static_cast<size_t>(sourceIndex) + static_cast<size_t>(length) > sourceArray.size())
              throw std::out_of_range("ByteBuffer.Write source range outside the array");
            b.Write(sourceArray.data() + sourceIndex, length);
          },
          "(sourceArray, sourceIndex, length) Appends part of the bytes")
      .Method("WriteBool", &ByteBuffer::WriteBool, "(value)")
      .Method("WriteByte", &ByteBuffer::WriteByte, "(value)")
      .Method("WriteShort", &ByteBuffer::WriteShort, "(value)")
      .Method("WriteUShort", &ByteBuffer::WriteUShort, "(value)")
      .Method("WriteChar", [](ByteBuffer& b, uint16_t value) { b.WriteChar(static_cast<char16_t>(value)); }, "(value) A UTF-16 code unit")
      .Method("WriteInt", &ByteBuffer::WriteInt, "(value)")
      .Method("WriteUInt", &ByteBuffer::WriteUInt, "(value)")
      .Method("WriteLong", &ByteBuffer::WriteLong, "(value)")
      .Method("WriteULong", &ByteBuffer::WriteULong, "(value)")
      .Method("WriteFloat", &ByteBuffer::WriteFloat, "(value)")
      .Method("WriteDouble", &ByteBuffer::WriteDouble, "(value)")
      .Method("WriteString", [](ByteBuffer& b, std::string_view value) { b.WriteString(value); }, "(value) Text with a 16-bit byte count in front")
      .Method("ResetIndex", &ByteBuffer::ResetIndex)
      .Method("ResetPosition", &ByteBuffer::ResetPosition)
      .Method("FastExpandBuffer", &ByteBuffer::FastExpandBuffer, "(size)")
      .Static("ToInt", [](std::span<const uint8_t> bytes, int32_t startIndex, bool isLittleEndian) {
        if (startIndex < 0 || static_cast<size_t>(startIndex) + 4 > bytes.size()) throw std::out_of_range("ByteBuffer.ToInt index outside the array");
        return ByteBuffer::ToInt(ByteArray(bytes.begin() + startIndex, bytes.begin() + startIndex + 4), 0, isLittleEndian);
      }, "(bytes, startIndex, isLittleEndian) Four bytes as a 32-bit integer")
      .Method("Dispose", &ByteBuffer::Dispose);
}

}  // namespace shell
