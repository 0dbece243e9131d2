#pragma once
// An audio clip: PCM samples from a WAV file, with its format and length.
#include <span>
#include <vector>

#include "platform/assets/Asset.h"

namespace shell {

class AudioClip final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::AudioClip;
  AssetKind kind() const override { return kKind; }

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  int bitsPerSample() const { return bits_; }
  // Sample frames per channel.
  int samples() const { return samples_; }
  // Length in seconds.
  float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / static_cast<float>(frequency_) : 0.f; }
  const std::vector<uint8_t>& pcm() const { return pcm_; }

  // Parses a RIFF/WAVE file with PCM data (format 1; 1 to 8 channels; 8, 16, 24 or 32
  // bits). Throws AssetDataError for anything else. The payload is such a file.
  static std::unique_ptr<AudioClip> FromWav(std::span<const uint8_t> wav);
  static std::unique_ptr<AudioClip> Decode(const std::string& name, std::span<const uint8_t> payload);
  // A WAV file holding `pcm` (for tools and tests).
  static std::vector<uint8_t> MakeWav(int channels, int frequency, int bitsPerSample, std::span<const uint8_t> pcm);

 private:
  int channels_ = 0, frequency_ = 0, bits_ = 0, samples_ = 0;
  std::vector<uint8_t> pcm_;
};

}  // namespace shell
