#include "net/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "NetTestSupport.h"

namespace shell {
namespace {

ByteArray BufferBytes(const ByteBuffer& b) {
  return ByteArray(b.Data() + b.ReadPosition(), b.Data() + b.WritePosition());
}

TEST(ByteBufferTest, ConstructorsSetPositionsAndShareTheCallersArray) {
  ByteBuffer view(true);
  EXPECT_EQ(view.Size(), 0);
  EXPECT_EQ(view.Data(), nullptr);
  EXPECT_EQ(view.BlockSize(), 1024);

  ByteBuffer fresh(16, false);
  EXPECT_EQ(fresh.Size(), 16);
  EXPECT_EQ(fresh.ReadPosition(), 0);
  EXPECT_EQ(fresh.WritePosition(), 0);
  EXPECT_EQ(fresh.State(), ByteBuffer::EState::ReadWriteAreEqual);

  auto array = std::make_shared<ByteArray>(ByteArray{1, 2, 3, 4, 5});
  ByteBuffer whole(array, false);
  EXPECT_EQ(whole.WritePosition(), 5);
  EXPECT_EQ(whole.Count(), 5);
  EXPECT_EQ(whole.Data(), array->data()) << "the caller's array is used, not copied";

  ByteBuffer part(array, 1, 3, false);
  EXPECT_EQ(part.ReadPosition(), 1);
  EXPECT_EQ(part.WritePosition(), 4);
  EXPECT_EQ(part.ReadByte(), 2);

  part.MoveReadPositionTo(4);
  part.MoveWritePositionTo(2);
  EXPECT_EQ(part.State(), ByteBuffer::EState::ReadAhead);
  EXPECT_EQ(part.Count(), 0);
}

TEST(ByteBufferTest, PrimitivesRoundTripInBothByteOrders) {
  for (bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    ByteBuffer b(4, little);
    b.WriteBool(true);
    b.WriteByte(0xFE);
    b.WriteShort(-2);
    b.WriteUShort(0xBEEF);
    b.WriteChar(u'\u20AC');
    b.WriteInt(-123456789);
    b.WriteUInt(0xDEADBEEF);
    b.WriteLong(std::numeric_limits<int64_t>::min() + 5);
    b.WriteULong(0x0102030405060708ull);
    b.WriteFloat(-1.5f);
    b.WriteDouble(3.141592653589793);
    b.WriteString("h\xC3\xA9llo");
    EXPECT_TRUE(b.ReadBool());
    EXPECT_EQ(b.ReadByte(), 0xFE);
    EXPECT_EQ(b.ReadShort(), -2);
    EXPECT_EQ(b.ReadUshort(), 0xBEEF);
    EXPECT_EQ(b.ReadChar(), u'\u20AC');
    EXPECT_EQ(b.ReadInt(), -123456789);
    EXPECT_EQ(b.ReadUInt(), 0xDEADBEEFu);
    EXPECT_EQ(b.ReadLong(), std::numeric_limits<int64_t>::min() + 5);
    EXPECT_EQ(static_cast<uint64_t>(b.ReadLong()), 0x0102030405060708ull);
    EXPECT_EQ(b.ReadFloat(), -1.5f);
    EXPECT_EQ(b.ReadDouble(), 3.141592653589793);
    EXPECT_EQ(b.ReadString(), "h\xC3\xA9llo");
    EXPECT_EQ(b.Count(), 0);
  }
}

TEST(ByteBufferTest, ByteOrderPutsTheMostSignificantByteFirstOnlyWhenBigEndian) {
  ByteBuffer big(8, false), little(8, true);
  big.WriteInt(0x01020304);
  little.WriteInt(0x01020304);
  EXPECT_EQ(BufferBytes(big), (ByteArray{1, 2, 3, 4}));
  EXPECT_EQ(BufferBytes(little), (ByteArray{4, 3, 2, 1}));
  big.WriteFloat(1.0f);  // 0x3F800000
  EXPECT_EQ(ByteArray(big.Data() + 4, big.Data() + 8), (ByteArray{0x3F, 0x80, 0, 0}));
  ByteArray raw{0, 0, 0, 0x0D, 0x0D};
  EXPECT_EQ(ByteBuffer::ToInt(raw, 0, false), 13);
  EXPECT_EQ(ByteBuffer::ToInt(raw, 1, true), 0x0D0D0000);
  EXPECT_THROW(ByteBuffer::ToInt(raw, 2, false), std::out_of_range);
}

TEST(ByteBufferTest, ReadsAreCheckedAgainstTheCapacityOnly) {
  ByteBuffer b(8, false);
  b.WriteByte(2);
  EXPECT_FALSE(b.ReadBool()) << "only the value 1 is true";
  // Past WritePosition but inside the capacity: stale (here zero) bytes, no error.
  EXPECT_EQ(b.ReadInt(), 0);
  EXPECT_EQ(b.ReadPosition(), 5);
  EXPECT_EQ(b.ReadShort(), 0);
  // One byte left inside the capacity: the 16-bit read fails after advancing by 2.
  EXPECT_THROW(b.ReadShort(), std::out_of_range);
  EXPECT_EQ(b.ReadPosition(), 9);
  EXPECT_THROW(b.MoveReadPositionTo(-2), std::out_of_range) << "a negative position is refused";
  EXPECT_EQ(b.ReadPosition(), 9);
  EXPECT_THROW(b.ReadByte(), std::out_of_range) << "past the storage reads nothing";
  ByteBuffer empty(true);
  EXPECT_THROW(empty.ReadByte(), std::out_of_range);
}

TEST(ByteBufferTest, ArrayReadsAndStrings) {
  auto array = std::make_shared<ByteArray>(ByteArray{0, 3, 'a', 'b', 'c', 'x', 'y', 9});
  ByteBuffer b(array, false);
  EXPECT_TRUE(b.Read(0).empty());
  EXPECT_EQ(b.ReadPosition(), 0);
  EXPECT_EQ(b.ReadString(), "abc");
  EXPECT_EQ(b.ReadString(2), "xy");
  ByteArray dest(4, 0xEE);
  b.Read(dest, 0, -1);
  EXPECT_EQ(b.ReadPosition(), 7);
  b.Read(dest, 3, 1);
  EXPECT_EQ(dest, (ByteArray{0xEE, 0xEE, 0xEE, 9}));
  b.MoveReadPositionTo(0);
  EXPECT_EQ(b.Read(3), (ByteArray{0, 3, 'a'}));
  EXPECT_THROW(b.Read(dest, 2, 3), std::out_of_range) << "destination too small";
  EXPECT_THROW(b.Read(100), std::out_of_range);
  EXPECT_THROW(b.WriteString(std::string(70000, 'x')), std::invalid_argument);
}

struct GrowthCase {
  const char* name;
  int32_t capacity;
  int32_t blockSize;
  int32_t readPosition;
  int32_t writePosition;
  int32_t length;
  int32_t expectedCapacity;
};

TEST(ByteBufferTest, WriteGrowsInWholeBlocks) {
  const GrowthCase cases[] = {
      {"fits exactly", 1024, 1024, 0, 1000, 24, 1024},
      {"1 byte into a full buffer", 1024, 1024, 0, 1024, 1, 2048},
      {"2048 bytes with 10 free: 2 blocks, remainder 0 < 10", 1024, 1024, 0, 1014, 2048, 3072},
      {"remainder not below free adds a block", 100, 64, 0, 90, 74, 228},
      {"remainder below free", 100, 64, 0, 50, 70, 164},
      {"unread bytes move to the front", 100, 16, 40, 90, 20, 116},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer b(c.capacity, false);
    b.SetBlockSize(c.blockSize);
    for (int32_t i = 0; i < c.capacity; ++i) b.Data()[i] = static_cast<uint8_t>(i);
    b.MoveReadPositionTo(c.readPosition);
    b.MoveWritePositionTo(c.writePosition);
    ByteArray source(static_cast<size_t>(c.length), 0xAB);
    const bool grows = c.writePosition + c.length > c.capacity;
    b.Write(source);
    EXPECT_EQ(b.Size(), c.expectedCapacity);
    const int32_t unread = c.writePosition - c.readPosition;
    EXPECT_EQ(b.ReadPosition(), grows ? 0 : c.readPosition);
    EXPECT_EQ(b.Count(), unread + c.length);
    EXPECT_EQ(b.Data()[b.ReadPosition()], static_cast<uint8_t>(c.readPosition)) << "old unread bytes kept in order";
    EXPECT_EQ(b.Data()[b.WritePosition() - 1], 0xAB);
  }
}

TEST(ByteBufferTest, WriteRejectsBadRangesInsteadOfWritingOutOfBounds) {
  ByteBuffer b(8, false);
  ByteArray src{1, 2, 3};
  EXPECT_THROW(b.Write(src, 2, 2), std::out_of_range);
  EXPECT_THROW(b.Write(src, -1, 1), std::out_of_range);
  EXPECT_THROW(b.SetBlockSize(0), std::invalid_argument) << "a zero block size would divide by zero when growing";
  EXPECT_THROW(b.Write(nullptr, 1), std::invalid_argument);
  b.MoveWritePositionTo(0);
  b.Write(src.data(), 3);
  EXPECT_EQ(BufferBytes(b), src);
}

TEST(ByteBufferTest, PositionsOutsideTheStorageAreRefusedWithoutOverflow) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* name;
    int32_t read, write;  // starting positions in a 16-byte buffer
    void (*move)(ByteBuffer&);
  };
  const Case cases[] = {
      {"read to -1", 0, 0, [](ByteBuffer& b) { b.MoveReadPositionTo(-1); }},
      {"read to Size + 1", 0, 0, [](ByteBuffer& b) { b.MoveReadPositionTo(17); }},
      {"write to INT_MIN", 1, 4, [](ByteBuffer& b) { b.MoveWritePositionTo(kMin); }},
      {"write to INT_MAX", 0, 4, [](ByteBuffer& b) { b.MoveWritePositionTo(kMax); }},
      {"read by INT_MAX from 8", 8, 8, [](ByteBuffer& b) { b.MoveReadPosition(kMax); }},
      {"read by INT_MIN from 0", 0, 8, [](ByteBuffer& b) { b.MoveReadPosition(kMin); }},
      {"write by INT_MAX from 16", 0, 16, [](ByteBuffer& b) { b.MoveWritePosition(kMax); }},
      {"write by INT_MIN from 1", 0, 1, [](ByteBuffer& b) { b.MoveWritePosition(kMin); }},
      {"write by 1 past the end", 0, 16, [](ByteBuffer& b) { b.MoveWritePosition(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer b(16, false);
    b.MoveWritePositionTo(c.write);
    b.MoveReadPositionTo(c.read);
    EXPECT_THROW(c.move(b), std::out_of_range);
    EXPECT_EQ(b.ReadPosition(), c.read) << "nothing changes";
    EXPECT_EQ(b.WritePosition(), c.write);
    b.ResetIndex();
    EXPECT_EQ(b.ReadPosition(), 0);
    EXPECT_EQ(b.WritePosition(), c.write - c.read);
  }
  // The bounds themselves are positions.
  ByteBuffer b(16, false);
  b.MoveWritePositionTo(16);
  b.MoveReadPosition(16);
  b.MoveReadPosition(-16);
  EXPECT_EQ(b.Count(), 16);
  // Without storage only 0 is a position; compacting touches no storage.
  ByteBuffer view(true);
  EXPECT_THROW(view.MoveReadPositionTo(1), std::out_of_range);
  EXPECT_THROW(view.SetBuffer(std::make_shared<ByteArray>(4), 2, 3), std::out_of_range);
  EXPECT_THROW(view.SetBuffer(std::make_shared<ByteArray>(4), -1, 1), std::out_of_range);
  EXPECT_THROW(view.SetBuffer(nullptr, 0, 1), std::out_of_range);
  EXPECT_THROW(ByteBuffer(std::make_shared<ByteArray>(4), kMax, kMax, false), std::out_of_range);
  view.ResetIndex();
  EXPECT_EQ(view.WritePosition(), 0);
  ByteBuffer disposed(8, false);
  disposed.WriteInt(1);
  disposed.MoveReadPositionTo(2);
  disposed.Dispose();
  EXPECT_THROW(disposed.ResetIndex(), std::out_of_range) << "positions that outlived the storage";
}

TEST(ByteBufferTest, ResetIndexCompactsOrReportsCrossedPositions) {
  test::LogLines log;
  ByteBuffer b(8, false);
  for (uint8_t i = 0; i < 6; ++i) b.WriteByte(i);
  b.MoveReadPositionTo(4);
  b.ResetIndex();
  EXPECT_EQ(b.ReadPosition(), 0);
  EXPECT_EQ(b.WritePosition(), 2);
  EXPECT_EQ(BufferBytes(b), (ByteArray{4, 5}));

  b.MoveReadPositionTo(2);
  b.ResetIndex();
  EXPECT_EQ(b.ReadPosition(), 0);
  EXPECT_EQ(b.WritePosition(), 0);

  b.MoveReadPositionTo(5);
  b.MoveWritePositionTo(3);
  b.ResetIndex();
  EXPECT_EQ(b.ReadPosition(), 5);
  EXPECT_EQ(b.WritePosition(), 3);
  EXPECT_EQ(log.Count("Read and write position error", LogType::Error), 1);
}

TEST(ByteBufferTest, FastExpandBufferGrowsByExactlyTheSizeAndLogs) {
  test::LogLines log;
  ByteBuffer b(16, false);
  for (uint8_t i = 0; i < 12; ++i) b.WriteByte(i);
  b.MoveReadPositionTo(10);
  b.FastExpandBuffer(4);
  EXPECT_EQ(b.Size(), 16) << "enough room: nothing happens";
  EXPECT_EQ(log.Count("FastExpandBuffer"), 0);
  b.FastExpandBuffer(5);
  EXPECT_EQ(b.Size(), 21);
  EXPECT_EQ(b.ReadPosition(), 0);
  EXPECT_EQ(b.WritePosition(), 2);
  EXPECT_EQ(BufferBytes(b), (ByteArray{10, 11}));
  EXPECT_EQ(log.Count("FastExpandBuffer Size: 21", LogType::Warning), 1);
}

}  // namespace
}  // namespace shell
