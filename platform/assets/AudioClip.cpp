#include "platform/assets/AudioClip.h"

#include <cstdlib>
#include <cstring>

#include "platform/assets/AssetData.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY

namespace shell {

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

std::unique_ptr<AudioClip> AudioClip::FromOgg(std::span<const uint8_t> ogg) {
  if (ogg.size() < 4 || std::memcmp(ogg.data(), "OggS", 4) != 0) throw AssetDataError("not an Ogg stream");
  if (ogg.size() > static_cast<size_t>(INT32_MAX)) throw AssetDataError("Ogg stream too large");
  int channels = 0, rate = 0;
  short* out = nullptr;
  int frames = stb_vorbis_decode_memory(ogg.data(), static_cast<int>(ogg.size()), &channels, &rate, &out);
  if (frames < 0 || !out) {
    std::free(out);
    throw AssetDataError("bad Ogg Vorbis stream");
  }
  auto clip = std::make_unique<AudioClip>();
  if (channels < 1 || channels > 8 || rate < 1 || rate > 384000) {
    std::free(out);
    throw AssetDataError("bad Ogg Vorbis format");
  }
  clip->channels_ = channels;
  clip->frequency_ = rate;
  clip->bits_ = 16;
  clip->samples_ = frames;
  const auto* bytes = reinterpret_cast<const uint8_t*>(out);
  clip->pcm_.assign(bytes, bytes + static_cast<size_t>(frames) * static_cast<size_t>(channels) * 2);
  std::free(out);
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
