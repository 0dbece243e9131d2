#include "platform/assets/AudioClip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/AssetData.h"
#include "platform/base/Settings.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY

namespace shell {
namespace {

using Bytes = std::vector<uint8_t>;

// A 0.25 s 1 kHz stereo tone, 44.1 kHz, encoded as Ogg Vorbis.
Bytes Tone() {
  std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/tests/platform/audio/fixtures/tone_1khz_44k_stereo.ogg",
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first `count` packets of an Ogg stream.
std::vector<Bytes> Packets(const Bytes& ogg, size_t count) {
  std::vector<Bytes> out;
  Bytes packet;
  for (size_t page = 0; page + 27 <= ogg.size() && out.size() < count;) {
    const size_t segments = ogg[page + 26];
    size_t data = page + 27 + segments;
    for (size_t i = 0; i < segments && out.size() < count; ++i) {
      const size_t lace = ogg[page + 27 + i];
      packet.insert(packet.end(), ogg.begin() + long(data), ogg.begin() + long(data + lace));
      data += lace;
      if (lace < 255) out.push_back(std::move(packet)), packet.clear();
    }
    page = data;
  }
  return out;
}

uint32_t OggCrc(const Bytes& b) {
  uint32_t crc = 0;
  for (uint8_t byte : b) {
    crc ^= uint32_t(byte) << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

void Page(Bytes& out, uint8_t flags, uint64_t granule, uint32_t sequence, const std::vector<Bytes>& packets) {
  Bytes page = {'O', 'g', 'g', 'S', 0, flags};
  for (int i = 0; i < 8; ++i) page.push_back(uint8_t(granule >> (8 * i)));
  for (uint32_t v : {0x4c554du, sequence, 0u})
    for (int i = 0; i < 4; ++i) page.push_back(uint8_t(v >> (8 * i)));
  Bytes lacing, body;
  for (const Bytes& p : packets) {
    size_t n = p.size();
    for (; n >= 255; n -= 255) lacing.push_back(255);
    lacing.push_back(uint8_t(n));
    body.insert(body.end(), p.begin(), p.end());
  }
  page.push_back(uint8_t(lacing.size()));
  page.insert(page.end(), lacing.begin(), lacing.end());
  page.insert(page.end(), body.begin(), body.end());
  const uint32_t crc = OggCrc(page);
  for (int i = 0; i < 4; ++i) page[22 + size_t(i)] = uint8_t(crc >> (8 * i));
  out.insert(out.end(), page.begin(), page.end());
}

// The tone's headers, then `pages` pages of 255 one-byte audio packets, each a short block
// of silence (no floor for either channel; 128 samples, half the tone's short block). With
// `declared`, the pages give their positions and the last is marked as such; without, no
// page gives a position.
Bytes Silence(int pages, bool declared) {
  const std::vector<Bytes> headers = Packets(Tone(), 3);
  Bytes ogg;
  Page(ogg, 0x02, 0, 0, {headers[0]});
  Page(ogg, 0x00, 0, 1, {headers[1], headers[2]});
  const std::vector<Bytes> audio(255, Bytes{0x00});
  for (int i = 0; i < pages; ++i) {
    const bool last = i == pages - 1;
    const uint64_t granule = declared ? uint64_t(i + 1) * 255 * 128 : ~uint64_t{0};
    Page(ogg, declared && last ? 0x04 : 0x00, granule, uint32_t(2 + i), audio);
  }
  return ogg;
}

// Bits written least significant first, as Vorbis packs them.
class BitWriter {
 public:
  void Put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i, ++bits_) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= uint8_t((v >> i & 1) << (bits_ % 8));
    }
  }
  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  size_t bits_ = 0;
};

// The tone with its setup header replaced by one codebook of `entries` entries of
// `dimensions` values each (all codes 24 bits long, one lookup value).
Bytes WithCodebook(uint32_t entries, uint32_t dimensions) {
  const std::vector<Bytes> headers = Packets(Tone(), 3);
  BitWriter w;
  for (char c : {'\5', 'v', 'o', 'r', 'b', 'i', 's'}) w.Put(uint8_t(c), 8);
  w.Put(0, 8);  // one codebook
  w.Put(0x564342, 24);
  w.Put(dimensions, 16);
  w.Put(entries, 24);
  w.Put(1, 1);   // ordered lengths
  w.Put(23, 5);  // from 24 bits
  int width = 0;
  for (uint32_t n = entries; n; n >>= 1) ++width;
  w.Put(entries, width);  // every entry of that length
  w.Put(1, 4);            // lookup type 1
  w.Put(0, 64);           // minimum, delta
  w.Put(0, 4);            // one bit per value
  w.Put(0, 1);
  w.Put(0, 1);  // the one value
  Bytes ogg;
  Page(ogg, 0x02, 0, 0, {headers[0]});
  Page(ogg, 0x00, 0, 1, {headers[1], w.bytes()});
  return ogg;
}

TEST(AudioClipOgg, DecodesTheSamplesOfTheWholeStream) {
  const Bytes ogg = Tone();
  ASSERT_FALSE(ogg.empty());
  auto clip = AudioClip::FromOgg(ogg);
  int channels = 0, rate = 0;
  short* out = nullptr;
  const int frames = stb_vorbis_decode_memory(ogg.data(), int(ogg.size()), &channels, &rate, &out);
  ASSERT_GT(frames, 0);
  const Bytes whole(reinterpret_cast<uint8_t*>(out),
                    reinterpret_cast<uint8_t*>(out) + size_t(frames) * size_t(channels) * 2);
  std::free(out);
  EXPECT_EQ(clip->channels(), channels);
  EXPECT_EQ(clip->frequency(), rate);
  EXPECT_EQ(clip->samples(), frames);
  EXPECT_EQ(clip->pcm(), whole);
}

// Streams a few hundred bytes long that ask for gigabytes, and silence that decodes to far
// more sound than its size: refused, from the headers where they tell, else while decoding.
TEST(AudioClipOgg, StreamsBeyondTheirBoundsAreRefused) {
  // Found by fuzzing: a comment header declaring a vendor text of about 3 GB.
  const Bytes vendorBomb = {0x4f, 0x67, 0x67, 0x53, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd1,
                            0xc1, 0x9c, 0x36, 0x00, 0x00, 0x00, 0x00, 0x97, 0xff, 0xb0, 0xe5, 0x01, 0x1e, 0x01, 0x76,
                            0x6f, 0x72, 0x62, 0x69, 0x73, 0x00, 0x00, 0x00, 0x00, 0x02, 0x44, 0xac, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0xf4, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xb8, 0x01, 0x4f,
                            0x67, 0x67, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd1, 0xc1,
                            0x9c, 0x36, 0x01, 0x00, 0x00, 0x00, 0x5e, 0x20, 0xe1, 0x43, 0x12, 0x44, 0xff, 0xff, 0xff,
                            0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                            0x3c, 0x03, 0x76, 0x6f, 0x72, 0x62, 0x69, 0x73, 0x34, 0x0c, 0x31, 0xb4};
  EXPECT_THROW(AudioClip::FromOgg(vendorBomb), AssetDataError);
  // A codebook whose values the decoder would count in an int that overflows.
  try {
    AudioClip::FromOgg(WithCodebook((1u << 24) - 1, 256));
    ADD_FAILURE() << "decoded a codebook of 2^32 values";
  } catch (const AssetDataError& e) {
    EXPECT_NE(std::string(e.what()).find("codebook of 16777215 entries of 256 values"), std::string::npos) << e.what();
  }
  // Found by fuzzing: a codebook whose count of lookup values needs powers beyond an int.
  try {
    AudioClip::FromOgg(WithCodebook(50, 100));
    ADD_FAILURE() << "decoded a codebook of 50 entries of 100 values";
  } catch (const AssetDataError& e) {
    EXPECT_NE(std::string(e.what()).find("without a count of lookup values"), std::string::npos) << e.what();
  }

  Settings::Set(AudioClip::kMaxDecodedAudioBytesSetting, "1000000");
  auto small = AudioClip::FromOgg(Silence(2, true));
  EXPECT_GT(small->samples(), 255 * 100);
  EXPECT_EQ(small->pcm(), Bytes(small->pcm().size(), 0));
  struct Case {
    const char* what;
    Bytes ogg;
    const char* message;
  } cases[] = {
      {"declared by its last page", Silence(40, true), "samples: more than 1000000 bytes"},
      {"without a length", Silence(40, false), "decodes to more than 1000000 bytes"},
  };
  for (auto& c : cases) {
    try {
      AudioClip::FromOgg(c.ogg);
      ADD_FAILURE() << "decoded: " << c.what;
    } catch (const AssetDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  Settings::Clear();
}

}  // namespace
}  // namespace shell
