#include "platform/assets/AudioClip.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/assets/AssetData.h"
#include "platform/base/Settings.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY

namespace shell {
namespace {

// Arena sizes for the Ogg Vorbis decoder: streams of common encoders need a few hundred
// kilobytes.
constexpr int kFirstOggArena = 256 << 10;
constexpr int kMaxOggArena = 16 << 20;
// Most values a codebook of a setup header may hold (entries times dimensions): common
// encoders use a few thousand; the decoder's sizes are ints.
constexpr uint64_t kMaxCodebookValues = 1u << 22;

using Packet = std::vector<uint8_t>;

// The first `count` packets of an Ogg stream, read page by page; fewer when it ends first.
std::vector<Packet> OggPackets(std::span<const uint8_t> ogg, size_t count) {
  std::vector<Packet> out;
  Packet packet;
  for (size_t page = 0; out.size() < count && ogg.size() - page >= 27 && std::memcmp(&ogg[page], "OggS", 4) == 0;) {
    const size_t segments = ogg[page + 26];
    if (ogg.size() - page - 27 < segments) break;
    size_t data = page + 27 + segments;
    for (size_t i = 0; i < segments && out.size() < count; ++i) {
      const size_t lace = ogg[page + 27 + i];
      if (ogg.size() - data < lace) return out;
      packet.insert(packet.end(), ogg.begin() + static_cast<long>(data), ogg.begin() + static_cast<long>(data + lace));
      data += lace;
      if (lace < 255) {
        out.push_back(std::move(packet));
        packet.clear();
      }
    }
    page = data;
  }
  return out;
}

// Bits of a Vorbis packet, least significant first; reading past the end gives false.
class Bits {
 public:
  explicit Bits(const Packet& p) : p_(p) {}
  bool Read(int n, uint32_t& v) {
    v = 0;
    if (static_cast<uint64_t>(n) > p_.size() * 8 - at_) return false;
    for (int i = 0; i < n; ++i, ++at_) v |= static_cast<uint32_t>(p_[at_ / 8] >> (at_ % 8) & 1) << i;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > p_.size() * 8 - at_) return false;
    at_ += n;
    return true;
  }

 private:
  const Packet& p_;
  uint64_t at_ = 0;
};

int BitsFor(uint32_t n) {
  int bits = 0;
  for (; n; n >>= 1) ++bits;
  return bits;
}

// The decoder's own count of lookup values of a type 1 codebook (the same arithmetic), or
// -1 where it would be malformed. Where a power does not fit an int the decoder's result
// differs between processors; such a codebook counts as malformed as well.
int Lookup1Values(int entries, int dim) {
  auto power = [dim](float base, int64_t& out) {
    const double p = std::floor(std::pow(base, dim));
    if (!(p < 2147483648.0)) return false;
    out = static_cast<int64_t>(p);
    return true;
  };
  int r = static_cast<int>(std::floor(std::exp(static_cast<float>(std::log(static_cast<float>(entries))) / dim)));
  int64_t up = 0, down = 0;
  if (!power(static_cast<float>(r) + 1, up)) return -1;
  if (up <= entries) ++r;
  if (!power(static_cast<float>(r) + 1, up) || !power(static_cast<float>(r), down)) return -1;
  if (up <= entries || down > entries) return -1;
  return r;
}

// The header fields the decoder turns into allocation sizes without checking them against
// the packet: the comment header's text lengths (32 bits each), and each codebook's entries
// times dimensions. Streams whose lengths run past their packet or whose codebooks are
// larger than any encoder writes are refused before the decoder sees them.
bool VorbisHeadersFit(std::span<const uint8_t> ogg, std::string& why) {
  const std::vector<Packet> headers = OggPackets(ogg, 3);
  if (headers.size() < 3) {
    why = "stream ends before its headers";
    return false;
  }
  const Packet& comment = headers[1];
  auto u32 = [&](size_t at) {
    return static_cast<uint64_t>(comment[at]) | static_cast<uint64_t>(comment[at + 1]) << 8 |
           static_cast<uint64_t>(comment[at + 2]) << 16 | static_cast<uint64_t>(comment[at + 3]) << 24;
  };
  size_t at = 7;
  for (uint64_t texts = 1, i = 0; i < texts + 1; ++i) {
    if (comment.size() < at + 4) {
      why = "comment header ends inside a length";
      return false;
    }
    const uint64_t n = u32(at);
    at += 4;
    if (i == 1) {
      texts += n;  // the count of comments, after the vendor text
      continue;
    }
    if (n > comment.size() - at) {
      why = "comment header text of " + std::to_string(n) + " bytes";
      return false;
    }
    at += n;
  }
  Bits bits(headers[2]);
  uint32_t count = 0;
  if (!bits.Skip(7 * 8) || !bits.Read(8, count)) return true;  // the decoder refuses it
  for (uint32_t book = 0; book <= count; ++book) {
    uint32_t sync = 0, dimensions = 0, entries = 0, ordered = 0, sparse = 0, v = 0;
    if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, dimensions) || !bits.Read(24, entries) ||
        !bits.Read(1, ordered))
      return true;
    if (ordered) {
      if (!bits.Read(5, v)) return true;
      for (uint32_t current = 0, length = v + 1; current < entries; ++length) {
        if (length >= 32 || !bits.Read(BitsFor(entries - current), v) || v > entries - current) return true;
        current += v;
      }
    } else {
      if (!bits.Read(1, sparse)) return true;
      for (uint32_t e = 0; e < entries; ++e) {
        uint32_t present = 1;
        if ((sparse && !bits.Read(1, present)) || (present && !bits.Read(5, v))) return true;
      }
    }
    uint32_t lookup = 0, valueBits = 0;
    if (!bits.Read(4, lookup) || lookup > 2) return true;
    if (lookup == 0) continue;
    if (static_cast<uint64_t>(entries) * dimensions > kMaxCodebookValues) {
      why = "codebook of " + std::to_string(entries) + " entries of " + std::to_string(dimensions) + " values";
      return false;
    }
    // minimum and delta (32 bits each), the bits per value less one, the sequence flag
    if (!bits.Skip(64) || !bits.Read(4, valueBits) || !bits.Skip(1)) return true;
    int64_t values = static_cast<int64_t>(entries) * dimensions;
    if (lookup == 1)
      values = entries && dimensions ? Lookup1Values(static_cast<int>(entries), static_cast<int>(dimensions)) : -1;
    if (values <= 0) {
      why = "codebook of " + std::to_string(entries) + " entries of " + std::to_string(dimensions) +
            " values without a count of lookup values";
      return false;
    }
    if (!bits.Skip(static_cast<uint64_t>(values) * (valueBits + 1))) return true;
  }
  return true;
}

}  // namespace

std::unique_ptr<AudioClip> AudioClip::FromWav(std::span<const uint8_t> wav) {
  AssetDataReader r(wav);
  auto tag = [&](const char* want) {
    auto t = r.Raw(4);
    return std::memcmp(t.data(), want, 4) == 0;
  };
  if (!tag("RIFF")) throw AssetDataError("not a RIFF file");
  uint32_t riffSize = r.U32();
  if (!tag("WAVE")) throw AssetDataError("not a WAVE file");
  if (riffSize < 4 || riffSize - 4 > r.remaining()) throw AssetDataError("truncated RIFF file");
  auto clip = std::make_unique<AudioClip>();
  bool haveFormat = false, haveData = false;
  while (r.remaining() >= 8 && !haveData) {
    auto id = r.Raw(4);
    uint32_t size = r.U32();
    if (size > r.remaining()) throw AssetDataError("truncated chunk");
    AssetDataReader chunk(r.Raw(size));
    if (size % 2 == 1 && r.remaining() > 0) r.U8();  // chunks are padded to even sizes
    if (std::memcmp(id.data(), "fmt ", 4) == 0) {
      uint16_t format = chunk.U16();
      uint16_t channels = chunk.U16();
      uint32_t rate = chunk.U32();
      chunk.U32();  // byte rate
      uint16_t align = chunk.U16();
      uint16_t bits = chunk.U16();
      if (format != 1) throw AssetDataError("not PCM data");
      if (channels < 1 || channels > 8) throw AssetDataError("bad channel count");
      if (rate < 1 || rate > 384000) throw AssetDataError("bad sample rate");
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32) throw AssetDataError("bad sample size");
      if (align != channels * (bits / 8)) throw AssetDataError("bad block alignment");
      clip->channels_ = channels;
      clip->frequency_ = static_cast<int>(rate);
      clip->bits_ = bits;
      haveFormat = true;
    } else if (std::memcmp(id.data(), "data", 4) == 0) {
      if (!haveFormat) throw AssetDataError("data before format");
      size_t frame = static_cast<size_t>(clip->channels_) * static_cast<size_t>(clip->bits_ / 8);
      if (size % frame != 0) throw AssetDataError("partial sample frame");
      auto pcm = chunk.Raw(size);
      clip->pcm_.assign(pcm.begin(), pcm.end());
      clip->samples_ = static_cast<int>(size / frame);
      haveData = true;
    }
  }
  if (!haveData) throw AssetDataError("no data chunk");
  return clip;
}

int AudioClip::MaxDecodedAudioBytes() {
  const int v = Settings::GetInt(kMaxDecodedAudioBytesSetting, kDefaultMaxDecodedAudioBytes);
  return v > 0 ? v : kDefaultMaxDecodedAudioBytes;
}

std::unique_ptr<AudioClip> AudioClip::FromOgg(std::span<const uint8_t> ogg) {
  if (ogg.size() < 4 || std::memcmp(ogg.data(), "OggS", 4) != 0) throw AssetDataError("not an Ogg stream");
  if (ogg.size() > static_cast<size_t>(INT32_MAX)) throw AssetDataError("Ogg stream too large");
  if (std::string why; !VorbisHeadersFit(ogg, why)) throw AssetDataError("bad Ogg Vorbis headers: " + why);
  // The decoder takes its tables and work space from an arena of ours, tried at growing
  // sizes up to a bound: a header can ask for gigabytes (a comment length), and the decoder
  // does not give back everything it took from the heap when a stream turns out malformed.
  std::unique_ptr<char[]> arena;
  stb_vorbis* v = nullptr;
  int error = 0;
  for (int size = kFirstOggArena;; size *= 4) {
    arena.reset(new char[static_cast<size_t>(size)]);
    const stb_vorbis_alloc alloc{arena.get(), size};
    v = stb_vorbis_open_memory(ogg.data(), static_cast<int>(ogg.size()), &error, &alloc);
    if (v || error != VORBIS_outofmem || size >= kMaxOggArena) break;
  }
  if (!v)
    throw AssetDataError(error == VORBIS_outofmem ? "Ogg Vorbis headers need too much memory" : "bad Ogg Vorbis stream");
  std::unique_ptr<stb_vorbis, void (*)(stb_vorbis*)> hold(v, stb_vorbis_close);
  const stb_vorbis_info info = stb_vorbis_get_info(v);
  if (info.channels < 1 || info.channels > 8 || info.sample_rate < 1 || info.sample_rate > 384000 ||
      info.max_frame_size < 1)
    throw AssetDataError("bad Ogg Vorbis format");
  const size_t channels = static_cast<size_t>(info.channels);
  const size_t maxBytes = static_cast<size_t>(MaxDecodedAudioBytes());
  // The length the last page declares, checked before decoding; the pages may lie, so the
  // bound holds while decoding too.
  const size_t declared = stb_vorbis_stream_length_in_samples(v);
  stb_vorbis_get_error(v);  // a stream without a last page is no error here
  if (declared > maxBytes / (channels * 2))
    throw AssetDataError("Ogg Vorbis stream of " + std::to_string(declared) + " samples: more than " +
                         std::to_string(maxBytes) + " bytes of sound");
  auto clip = std::make_unique<AudioClip>();
  std::vector<short> frame(static_cast<size_t>(info.max_frame_size) * channels);
  size_t frames = 0;
  for (;;) {
    const int n =
        stb_vorbis_get_frame_short_interleaved(v, info.channels, frame.data(), static_cast<int>(frame.size()));
    if (n <= 0) break;
    const size_t bytes = static_cast<size_t>(n) * channels * 2;
    if (clip->pcm_.size() + bytes > maxBytes)
      throw AssetDataError("Ogg Vorbis stream decodes to more than " + std::to_string(maxBytes) + " bytes of sound");
    const auto* p = reinterpret_cast<const uint8_t*>(frame.data());
    clip->pcm_.insert(clip->pcm_.end(), p, p + bytes);
    frames += static_cast<size_t>(n);
  }
  clip->channels_ = info.channels;
  clip->frequency_ = static_cast<int>(info.sample_rate);
  clip->bits_ = 16;
  clip->samples_ = static_cast<int>(frames);
  return clip;
}

std::shared_ptr<const std::vector<float>> AudioClip::FloatFrames() const {
  if (floats_) return floats_;
  const int out = mixChannels();
  const size_t frames = static_cast<size_t>(samples_);
  const size_t width = static_cast<size_t>(bits_ / 8), frame = width * static_cast<size_t>(channels_);
  auto v = std::make_shared<std::vector<float>>(frames * static_cast<size_t>(out));
  const uint8_t* p = pcm_.data();
  auto sample = [&](const uint8_t* s) -> float {
    switch (bits_) {
      case 8: return (static_cast<float>(s[0]) - 128.f) / 128.f;
      case 16: return static_cast<float>(static_cast<int16_t>(s[0] | (s[1] << 8))) / 32768.f;
      case 24: {
        int32_t x = static_cast<int32_t>(static_cast<uint32_t>(s[0] << 8 | s[1] << 16 | static_cast<uint32_t>(s[2]) << 24));
        return static_cast<float>(x >> 8) / 8388608.f;
      }
      default: {
        int32_t x = static_cast<int32_t>(s[0] | s[1] << 8 | s[2] << 16 | static_cast<uint32_t>(s[3]) << 24);
        return static_cast<float>(static_cast<double>(x) / 2147483648.0);
      }
    }
  };
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < out; ++c) (*v)[f * static_cast<size_t>(out) + static_cast<size_t>(c)] = sample(p + f * frame + static_cast<size_t>(c) * width);
  floats_ = std::move(v);
  return floats_;
}

std::unique_ptr<AudioClip> AudioClip::Decode(const std::string& name, std::span<const uint8_t> payload) {
  bool ogg = payload.size() >= 4 && std::memcmp(payload.data(), "OggS", 4) == 0;
  auto clip = ogg ? FromOgg(payload) : FromWav(payload);
  clip->SetName(name);
  return clip;
}

std::vector<uint8_t> AudioClip::MakeWav(int channels, int frequency, int bitsPerSample, std::span<const uint8_t> pcm) {
  AssetDataWriter w;
  auto tag = [&](const char* t) { w.Raw({reinterpret_cast<const uint8_t*>(t), 4}); };
  uint32_t align = static_cast<uint32_t>(channels * (bitsPerSample / 8));
  tag("RIFF");
  w.U32(static_cast<uint32_t>(4 + 8 + 16 + 8 + pcm.size() + (pcm.size() % 2)));
  tag("WAVE");
  tag("fmt ");
  w.U32(16);
  w.U16(1);
  w.U16(static_cast<uint16_t>(channels));
  w.U32(static_cast<uint32_t>(frequency));
  w.U32(static_cast<uint32_t>(frequency) * align);
  w.U16(static_cast<uint16_t>(align));
  w.U16(static_cast<uint16_t>(bitsPerSample));
  tag("data");
  w.U32(static_cast<uint32_t>(pcm.size()));
  w.Raw(pcm);
  if (pcm.size() % 2) w.U8(0);
  return w.Take();
}

}  // namespace shell
