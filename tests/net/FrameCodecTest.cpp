#include "net/FrameCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestSupport.h"

namespace shell {
namespace {

ByteArray Written(const ByteBuffer& b) { return ByteArray(b.Data() + b.ReadPosition(), b.Data() + b.WritePosition()); }

struct Decoded {
  int32_t packetId;
  std::string name;
  int32_t reqId;
  ByteArray body;
  bool operator==(const Decoded&) const = default;
};

// Feeds `stream` into a reader the way the socket does: append, decode, compact.
std::vector<Decoded> DecodeStream(FrameDecoder& decoder, ByteBuffer& reader, const ByteArray& chunk) {
  std::vector<Decoded> out;
  reader.Write(chunk);
  decoder.OnReceive(reader, [&](int32_t packetId, std::string_view name, int32_t reqId, ByteBuffer& body, int32_t len) {
    const uint8_t* p = body.Data() + body.ReadPosition();
    out.push_back({packetId, std::string(name), reqId, ByteArray(p, p + len)});
  });
  reader.ResetIndex();
  return out;
}

std::vector<Decoded> DecodeAll(const ByteArray& stream, FrameDecoder* decoder = nullptr) {
  FrameDecoder own;
  ByteBuffer reader(64, false);
  return DecodeStream(decoder ? *decoder : own, reader, stream);
}

TEST(FrameCodecTest, ClientFramesMatchTheWorkedExamples) {
  ByteBuffer w(64, false);
  const uint8_t body[] = {1, 2, 3};
  EncodeNameFrame(w, body, "abcd", 7);
  EXPECT_EQ(Written(w), (ByteArray{0, 0, 0, 0x0D, 0, 0, 0, 7, 0, 4, 0x61, 0x62, 0x63, 0x64, 1, 2, 3}));

  ByteBuffer x(64, false);
  const uint8_t body2[] = {0xAA, 0xBB};
  EncodeIdFrame(x, body2, 2, 66051, 7);
  EXPECT_EQ(Written(x), (ByteArray{0, 0, 0, 0x0B, 0, 0, 0, 7, 0, 1, 2, 3, 0xAA, 0xBB}));

  ByteBuffer e(64, false);
  EncodeNameFrame(e, {}, "", -2);
  EXPECT_EQ(Written(e), (ByteArray{0, 0, 0, 6, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0}));

  EXPECT_THROW(EncodeNameFrame(e, {}, std::string(65536, 'n'), 1), std::invalid_argument);
}

TEST(FrameCodecTest, ServerFrameMatchesTheWorkedExampleAndDecodes) {
  const uint8_t body[] = {1, 2, 3};
  const ServerMessage m{7, "ab", body};
  ByteArray frame;
  EncodeServerFrame(frame, 100, {&m, 1}, false);
  const ByteArray expected{0, 0, 0, 0x14, 0, 0, 0, 0, 0x64, 0, 0, 0, 0x0B, 0, 0, 0, 7, 0, 2, 0x61, 0x62, 1, 2, 3};
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(DecodeAll(expected), (std::vector<Decoded>{{100, "ab", 7, {1, 2, 3}}}));
}

TEST(FrameCodecTest, DecodesBatchesGzipAndEmptyPayloads) {
  const uint8_t a[] = {9};
  const ByteArray big(200000, 0x5A);
  const ServerMessage batch[] = {{1, "first", a}, {2, "", {}}, {-3, "third", big}};
  ByteArray stream;
  EncodeServerFrame(stream, 5, batch, false);
  EncodeServerFrame(stream, 6, batch, true);
  EncodeServerFrame(stream, 7, {}, false);  // payload holds only the packet id: no message
  stream.push_back(0);  // start of a next frame, incomplete

  const std::vector<Decoded> got = DecodeAll(stream);
  ASSERT_EQ(got.size(), 6u);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(got[f * 3 + 0], (Decoded{5 + f, "first", 1, {9}}));
    EXPECT_EQ(got[f * 3 + 1], (Decoded{5 + f, "", 2, {}}));
    EXPECT_EQ(got[f * 3 + 2], (Decoded{5 + f, "third", -3, big}));
  }
}

TEST(FrameCodecTest, FramesSplitAtEveryByteDecodeWhenTheLastByteArrives) {
  const uint8_t body[] = {4, 5, 6, 7};
  const ServerMessage m{11, "split", body};
  ByteArray stream;
  EncodeServerFrame(stream, 1, {&m, 1}, false);
  EncodeServerFrame(stream, 2, {&m, 1}, true);
  FrameDecoder decoder;
  ByteBuffer reader(16, false);
  std::vector<size_t> completedAt;
  for (size_t i = 0; i < stream.size(); ++i) {
    const auto got = DecodeStream(decoder, reader, ByteArray{stream[i]});
    for (auto& d : got) {
      EXPECT_EQ(d.name, "split");
      EXPECT_EQ(d.body, ByteArray(body, body + 4));
      completedAt.push_back(i);
    }
  }
  const size_t firstLen = 4 + 1 + 4 + 4 + 4 + 2 + 5 + 4;
  EXPECT_EQ(completedAt, (std::vector<size_t>{firstLen - 1, stream.size() - 1}));
}

TEST(FrameCodecTest, LargeInflatedPayloadGrowsTheOutputInInflateSteps) {
  test::LogLines log;
  // Payload of 4 + 10 + 122870 = 122884 bytes, just above 122880.
  const ByteArray body(122870, 0x11);
  const ServerMessage m{1, "", body};
  ByteArray frame;
  EncodeServerFrame(frame, 1, {&m, 1}, true);
  FrameDecoder decoder;
  const auto got = DecodeAll(frame, &decoder);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, body);
  EXPECT_EQ(decoder.GzipBuffer().Size(), 131072 + 8192);
  EXPECT_EQ(log.Count("FastExpandBuffer Size: 139264", LogType::Warning), 1);

  // Reused: a smaller payload afterwards decodes into the same output buffer.
  ByteArray small;
  const ServerMessage s{2, "x", {}};
  EncodeServerFrame(small, 3, {&s, 1}, true);
  EXPECT_EQ(DecodeAll(small, &decoder), (std::vector<Decoded>{{3, "x", 2, {}}}));
}

ByteArray Frame(uint8_t flag, const ByteArray& payload) {
  const uint32_t l = static_cast<uint32_t>(payload.size() + 1);
  ByteArray f(payload.size() + 5);
  f[0] = uint8_t(l >> 24);
  f[1] = uint8_t(l >> 16);
  f[2] = uint8_t(l >> 8);
  f[3] = uint8_t(l);
  f[4] = flag;
  std::copy(payload.begin(), payload.end(), f.begin() + 5);
  return f;
}

TEST(FrameCodecTest, MalformedFramesAreRejectedWithTheirFault) {
  const ByteArray pid{0, 0, 0, 1};
  auto with = [&](ByteArray tail) {
    ByteArray p = pid;
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
  };
  ByteArray garbageGzip = GzipCompress(ByteArray(100, 1));
  garbageGzip.resize(garbageGzip.size() / 2);
  struct Case {
    const char* name;
    ByteArray stream;
    const char* fault;
  } cases[] = {
      {"length 0", {0, 0, 0, 0, 0}, "below 1"},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xF0}, "below 1"},
      {"length above the cap", {0x01, 0, 0, 1}, "above the limit"},
      {"payload without packet id", Frame(0, {0, 1}), "shorter than its packet id"},
      {"payload ends inside a header", Frame(0, with({0, 0, 0, 6, 0, 0})), "inside a message header"},
      {"message length below its header", Frame(0, with({0, 0, 0, 5, 0, 0, 0, 1, 0, 0})), "smaller than its header"},
      {"message longer than the payload", Frame(0, with({0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 1})), "runs past the payload"},
      {"name longer than what is left", Frame(0, with({0, 0, 0, 7, 0, 0, 0, 1, 0, 2, 'a'})), "longer than what is left"},
      {"truncated gzip", Frame(1, garbageGzip), "gzip"},
      {"flagged but not gzip", Frame(1, with({1, 2, 3, 4, 5, 6})), "gzip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameDecoder decoder(1 << 20);
    try {
      DecodeAll(c.stream, &decoder);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
  }
}

TEST(FrameCodecTest, GzipBombStopsAtTheFrameCap) {
  const ByteArray body(1 << 20, 0);
  const ServerMessage m{1, "", body};
  ByteArray frame;
  EncodeServerFrame(frame, 1, {&m, 1}, true);
  ASSERT_LT(frame.size(), 8192u);
  FrameDecoder decoder(256 * 1024);
  EXPECT_THROW(DecodeAll(frame, &decoder), FrameError);
  EXPECT_LE(decoder.GzipBuffer().Size(), 256 * 1024 + 2 * 8192);
}

}  // namespace
}  // namespace shell
