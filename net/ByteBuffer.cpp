#include "net/ByteBuffer.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/Log.h"

namespace shell {

namespace {

constexpr int64_t kMaxCapacity = std::numeric_limits<int32_t>::max();

ByteArrayPtr NewStorage(int64_t size) {
  if (size < 0 || size > kMaxCapacity) throw std::length_error("ByteBuffer capacity out of range");
  return std::make_shared<ByteArray>(static_cast<size_t>(size));
}

[[noreturn]] void OutOfRange(const char* what) { throw std::out_of_range(what); }

}  // namespace

ByteBuffer::ByteBuffer(bool isLittleEndian) : isLittleEndian_(isLittleEndian) {}

ByteBuffer::ByteBuffer(int32_t size, bool isLittleEndian)
    : isLittleEndian_(isLittleEndian), buffer_(NewStorage(size)) {}

ByteBuffer::ByteBuffer(ByteArrayPtr buffer, bool isLittleEndian)
    : isLittleEndian_(isLittleEndian), buffer_(std::move(buffer)) {
  writePosition_ = Size();
}

ByteBuffer::ByteBuffer(ByteArrayPtr buffer, int32_t start, int32_t length, bool isLittleEndian)
    : isLittleEndian_(isLittleEndian) {
  SetBuffer(std::move(buffer), start, length);
}

void ByteBuffer::SetBuffer(ByteArrayPtr buffer, int32_t start, int32_t length) {
  const int64_t size = buffer ? static_cast<int64_t>(buffer->size()) : 0;
  if (start < 0 || length < 0 || static_cast<int64_t>(start) + length > size)
    throw std::out_of_range("ByteBuffer.SetBuffer: start " + std::to_string(start) + " and length " + std::to_string(length) +
                            " outside the " + std::to_string(size) + " bytes given");
  buffer_ = std::move(buffer);
  readPosition_ = start;
  writePosition_ = start + length;
}

int32_t ByteBuffer::CheckedPosition(int64_t position, const char* operation) const {
  if (position < 0 || position > Size())
    throw std::out_of_range(std::string("ByteBuffer.") + operation + ": position " + std::to_string(position) + " outside 0.." +
                            std::to_string(Size()));
  return static_cast<int32_t>(position);
}

void ByteBuffer::MoveReadPosition(int32_t length) {
  readPosition_ = CheckedPosition(static_cast<int64_t>(readPosition_) + length, "MoveReadPosition");
}
void ByteBuffer::MoveWritePosition(int32_t length) {
  writePosition_ = CheckedPosition(static_cast<int64_t>(writePosition_) + length, "MoveWritePosition");
}
void ByteBuffer::MoveReadPositionTo(int32_t index) { readPosition_ = CheckedPosition(index, "MoveReadPositionTo"); }
void ByteBuffer::MoveWritePositionTo(int32_t index) { writePosition_ = CheckedPosition(index, "MoveWritePositionTo"); }

void ByteBuffer::SetBlockSize(int32_t size) {
  if (size < 1) throw std::invalid_argument("ByteBuffer.BlockSize must be at least 1");
  blockSize_ = size;
}

ByteBuffer::EState ByteBuffer::State() const {
  if (writePosition_ < readPosition_) return EState::ReadAhead;
  if (writePosition_ > readPosition_) return EState::WriteAhead;
  return EState::ReadWriteAreEqual;
}

// Advances first, then checks the bytes against the capacity.
const uint8_t* ByteBuffer::Take(int32_t width) {
  const int64_t start = readPosition_;
  const int64_t end = start + width;
  if (end > kMaxCapacity) OutOfRange("ByteBuffer read position overflow");
  readPosition_ = static_cast<int32_t>(end);
  if (start < 0 || end > Size()) OutOfRange("ByteBuffer read beyond its capacity");
  return buffer_->data() + start;
}

uint64_t ByteBuffer::ReadOrdered(int width) {
  const uint8_t* p = Take(width);
  uint64_t v = 0;
  if (isLittleEndian_) {
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  } else {
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  }
  return v;
}

ByteArray ByteBuffer::Read(int32_t length) {
  if (length < 1) return {};
  const uint8_t* p = Take(length);
  return ByteArray(p, p + length);
}

void ByteBuffer::Read(ByteArray& destinationArray, int32_t destinationIndex, int32_t length) {
  if (length < 1) return;
  if (destinationIndex < 0 || static_cast<int64_t>(destinationIndex) + length > static_cast<int64_t>(destinationArray.size()))
    OutOfRange("ByteBuffer read destination too small");
  const uint8_t* p = Take(length);
  std::memcpy(destinationArray.data() + destinationIndex, p, static_cast<size_t>(length));
}

bool ByteBuffer::ReadBool() { return *Take(1) == 1; }
uint8_t ByteBuffer::ReadByte() { return *Take(1); }
int16_t ByteBuffer::ReadShort() { return static_cast<int16_t>(ReadOrdered(2)); }
uint16_t ByteBuffer::ReadUshort() { return static_cast<uint16_t>(ReadOrdered(2)); }
char16_t ByteBuffer::ReadChar() { return static_cast<char16_t>(ReadOrdered(2)); }
int32_t ByteBuffer::ReadInt() { return static_cast<int32_t>(ReadOrdered(4)); }
uint32_t ByteBuffer::ReadUInt() { return static_cast<uint32_t>(ReadOrdered(4)); }
int64_t ByteBuffer::ReadLong() { return static_cast<int64_t>(ReadOrdered(8)); }
float ByteBuffer::ReadFloat() { return std::bit_cast<float>(static_cast<uint32_t>(ReadOrdered(4))); }
double ByteBuffer::ReadDouble() { return std::bit_cast<double>(ReadOrdered(8)); }

std::string ByteBuffer::ReadString() {
  const int32_t n = ReadUshort();
  return ReadString(n);
}

std::string ByteBuffer::ReadString(int32_t len) {
  if (len < 0) OutOfRange("ByteBuffer.ReadString length below 0");
  if (len == 0) return {};
  const uint8_t* p = Take(len);
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
}

void ByteBuffer::Append(const uint8_t* source, int32_t length) {
  if (length < 0) OutOfRange("ByteBuffer.Write length below 0");
  const int32_t capacity = Size();
  if (writePosition_ < 0 || writePosition_ > capacity) OutOfRange("ByteBuffer write position outside its storage");
  if (static_cast<int64_t>(writePosition_) + length <= capacity) {
    if (length > 0) std::memmove(buffer_->data() + writePosition_, source, static_cast<size_t>(length));
    writePosition_ += length;
    return;
  }
  // Grow in whole blocks: length / BlockSize blocks, plus one when the remainder does not fit.
  const int32_t unread = writePosition_ - readPosition_;
  if (readPosition_ < 0 || unread < 0) OutOfRange("ByteBuffer read position outside the written bytes");
  const int64_t free = capacity - writePosition_;
  int64_t newCapacity = capacity + static_cast<int64_t>(blockSize_) * (length / blockSize_);
  if (length % blockSize_ >= free) newCapacity += blockSize_;
  ByteArrayPtr grown = NewStorage(newCapacity);
  if (unread > 0) std::memcpy(grown->data(), buffer_->data() + readPosition_, static_cast<size_t>(unread));
  std::memcpy(grown->data() + unread, source, static_cast<size_t>(length));
  buffer_ = std::move(grown);
  readPosition_ = 0;
  writePosition_ = unread + length;
}

void ByteBuffer::WriteOrdered(uint64_t value, int width) {
  uint8_t scratch[8];
  for (int i = 0; i < width; ++i) {
    const int shift = isLittleEndian_ ? 8 * i : 8 * (width - 1 - i);
    scratch[i] = static_cast<uint8_t>(value >> shift);
  }
  Append(scratch, width);
}

void ByteBuffer::Write(const ByteArray& sourceArray) { Write(sourceArray, 0, static_cast<int32_t>(sourceArray.size())); }

void ByteBuffer::Write(const ByteArray& sourceArray, int32_t sourceIndex, int32_t length) {
  if (sourceIndex < 0 || length < 0 || static_cast<int64_t>(sourceIndex) + length > static_cast<int64_t>(sourceArray.size()))
    OutOfRange("ByteBuffer.Write source range outside the array");
  Append(sourceArray.data() + sourceIndex, length);
}

void ByteBuffer::Write(const void* source, int32_t sourceLength) {
  if (sourceLength > 0 && source == nullptr) throw std::invalid_argument("ByteBuffer.Write from a null address");
  Append(static_cast<const uint8_t*>(source), sourceLength);
}

void ByteBuffer::WriteBool(bool value) { WriteOrdered(value ? 1 : 0, 1); }
void ByteBuffer::WriteByte(uint8_t value) { WriteOrdered(value, 1); }
void ByteBuffer::WriteShort(int16_t value) { WriteOrdered(static_cast<uint16_t>(value), 2); }
void ByteBuffer::WriteUShort(uint16_t value) { WriteOrdered(value, 2); }
void ByteBuffer::WriteChar(char16_t value) { WriteOrdered(value, 2); }
void ByteBuffer::WriteInt(int32_t value) { WriteOrdered(static_cast<uint32_t>(value), 4); }
void ByteBuffer::WriteUInt(uint32_t value) { WriteOrdered(value, 4); }
void ByteBuffer::WriteLong(int64_t value) { WriteOrdered(static_cast<uint64_t>(value), 8); }
void ByteBuffer::WriteULong(uint64_t value) { WriteOrdered(value, 8); }
void ByteBuffer::WriteFloat(float value) { WriteOrdered(std::bit_cast<uint32_t>(value), 4); }
void ByteBuffer::WriteDouble(double value) { WriteOrdered(std::bit_cast<uint64_t>(value), 8); }

void ByteBuffer::WriteString(std::string_view value) {
  if (value.size() > 0xFFFF) throw std::invalid_argument("ByteBuffer.WriteString: text longer than 65535 bytes");
  WriteUShort(static_cast<uint16_t>(value.size()));
  Append(reinterpret_cast<const uint8_t*>(value.data()), static_cast<int32_t>(value.size()));
}

void ByteBuffer::ResetIndex() {
  const int64_t n = static_cast<int64_t>(writePosition_) - readPosition_;
  if (n < 0) {
    Log::Error("Read and write position error");
    return;
  }
  if (n == 0) {
    ResetPosition();
    return;
  }
  if (readPosition_ > 0) {
    if (writePosition_ > Size()) OutOfRange("ByteBuffer write position outside its storage");
    std::memmove(buffer_->data(), buffer_->data() + readPosition_, static_cast<size_t>(n));
    readPosition_ = 0;
    writePosition_ = static_cast<int32_t>(n);
  }
}

void ByteBuffer::FastExpandBuffer(int32_t size) {
  const int32_t capacity = Size();
  if (static_cast<int64_t>(writePosition_) + size <= capacity) return;
  const int32_t unread = writePosition_ - readPosition_;
  if (readPosition_ < 0 || unread < 0 || writePosition_ > capacity)
    OutOfRange("ByteBuffer positions outside its storage");
  ByteArrayPtr grown = NewStorage(static_cast<int64_t>(capacity) + size);
  if (unread > 0) std::memcpy(grown->data(), buffer_->data() + readPosition_, static_cast<size_t>(unread));
  buffer_ = std::move(grown);
  readPosition_ = 0;
  writePosition_ = unread;
  Log::Warning("FastExpandBuffer Size: " + std::to_string(Size()));
}

int32_t ByteBuffer::ToInt(const ByteArray& bytes, int32_t startIndex, bool isLittleEndian) {
  if (startIndex < 0 || static_cast<int64_t>(startIndex) + 4 > static_cast<int64_t>(bytes.size()))
    OutOfRange("ByteBuffer.ToInt index outside the array");
  const uint8_t* p = bytes.data() + startIndex;
  const uint32_t v = isLittleEndian ? (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0])
                                    : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
  return static_cast<int32_t>(v);
}

}  // namespace shell
