#pragma once
// Growable byte store with separate read and write positions and a per-buffer byte order.
// Used for the socket reader, outgoing writers, inflate output, message bodies and by the
// scripts. Not synchronised: one thread at a time. Reads are checked against the capacity
// only (they may return stale bytes past WritePosition); a read beyond the capacity throws
// std::out_of_range after the read position has already advanced by the read's width.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace shell {

using ByteArray = std::vector<uint8_t>;
// Storage is shared: a buffer can be a view over another buffer's array.
using ByteArrayPtr = std::shared_ptr<ByteArray>;

class ByteBuffer {
 public:
  enum class EState { ReadAhead = 0, WriteAhead = 1, ReadWriteAreEqual = 2 };
  static constexpr int32_t kDefaultBlockSize = 1024;

  // A view with no storage (capacity 0); point it somewhere with SetBuffer.
  explicit ByteBuffer(bool isLittleEndian);
  // Fresh zeroed storage of `size` bytes, both positions 0.
  ByteBuffer(int32_t size, bool isLittleEndian);
  // Uses the caller's array (not copied): ReadPosition 0, WritePosition = its length.
  ByteBuffer(ByteArrayPtr buffer, bool isLittleEndian);
  // Uses the caller's array: ReadPosition = start, WritePosition = start + length.
  ByteBuffer(ByteArrayPtr buffer, int32_t start, int32_t length, bool isLittleEndian);
  // Guards against ByteBuffer(1024) silently meaning ByteBuffer(true).
  template <class T>
    requires(!std::is_same_v<T, bool>)
  explicit ByteBuffer(T) = delete;

  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&&) noexcept = default;
  ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

  bool IsLittleEndian() const { return isLittleEndian_; }
  void* UserData() const { return userData_; }
  void SetUserData(void* data) { userData_ = data; }
  // A value the buffer's owner keeps with it (scripts keep their UserData here).
  const std::shared_ptr<void>& OwnerValue() const { return ownerValue_; }
  void SetOwnerValue(std::shared_ptr<void> value) { ownerValue_ = std::move(value); }
  const ByteArrayPtr& Buffer() const { return buffer_; }
  // Points at other storage; positions are unchanged.
  void SetBuffer(ByteArrayPtr buffer) { buffer_ = std::move(buffer); }
  // Throws std::out_of_range unless [start, start + length) lies inside `buffer`.
  void SetBuffer(ByteArrayPtr buffer, int32_t start, int32_t length);
  uint8_t* Data() { return buffer_ ? buffer_->data() : nullptr; }
  const uint8_t* Data() const { return buffer_ ? buffer_->data() : nullptr; }
  int32_t Size() const { return buffer_ ? static_cast<int32_t>(buffer_->size()) : 0; }
  int32_t BlockSize() const { return blockSize_; }
  // Throws std::invalid_argument for a size below 1.
  void SetBlockSize(int32_t size);
  int32_t ReadPosition() const { return readPosition_; }
  int32_t WritePosition() const { return writePosition_; }
  int32_t Count() const { return writePosition_ > readPosition_ ? writePosition_ - readPosition_ : 0; }
  EState State() const;

  // Positions stay inside the storage: a move to below 0 or beyond Size() throws
  // std::out_of_range and changes nothing (only a failed read leaves ReadPosition past it).
  void MoveReadPosition(int32_t length);
  void MoveWritePosition(int32_t length);
  void MoveReadPositionTo(int32_t index);
  void MoveWritePositionTo(int32_t index);

  ByteArray Read(int32_t length);
  void Read(ByteArray& destinationArray, int32_t destinationIndex, int32_t length);
  bool ReadBool();
  uint8_t ReadByte();
  int16_t ReadShort();
  uint16_t ReadUshort();
  char16_t ReadChar();
  int32_t ReadInt();
  uint32_t ReadUInt();
  int64_t ReadLong();
  float ReadFloat();
  double ReadDouble();
  // 16-bit byte count, then that many bytes (UTF-8 text, returned as its bytes).
  std::string ReadString();
  std::string ReadString(int32_t len);

  void Write(const ByteArray& sourceArray);
  void Write(const ByteArray& sourceArray, int32_t sourceIndex, int32_t length);
  // Appends `sourceLength` bytes from native memory.
  void Write(const void* source, int32_t sourceLength);
  void WriteBool(bool value);
  void WriteByte(uint8_t value);
  void WriteShort(int16_t value);
  void WriteUShort(uint16_t value);
  void WriteChar(char16_t value);
  void WriteInt(int32_t value);
  void WriteUInt(uint32_t value);
  void WriteLong(int64_t value);
  void WriteULong(uint64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  // UTF-8 bytes with a 16-bit count in front; throws std::invalid_argument beyond 65535 bytes.
  void WriteString(std::string_view value);

  // Moves the unread bytes to index 0.
  void ResetIndex();
  void ResetPosition() { readPosition_ = writePosition_ = 0; }
  // Makes room for `size` more bytes after WritePosition (grows by exactly `size`).
  void FastExpandBuffer(int32_t size);
  static int32_t ToInt(const ByteArray& bytes, int32_t startIndex, bool isLittleEndian);
  void Dispose() { buffer_.reset(); }

 private:
  // `position` when it lies in [0, Size()]; throws std::out_of_range naming `operation`.
  int32_t CheckedPosition(int64_t position, const char* operation) const;
  const uint8_t* Take(int32_t width);
  uint64_t ReadOrdered(int width);
  void WriteOrdered(uint64_t value, int width);
  void Append(const uint8_t* source, int32_t length);

  bool isLittleEndian_;
  void* userData_ = nullptr;
  std::shared_ptr<void> ownerValue_;
  ByteArrayPtr buffer_;
  int32_t blockSize_ = kDefaultBlockSize;
  int32_t readPosition_ = 0;
  int32_t writePosition_ = 0;
};

}  // namespace shell
