#pragma once
// An audio clip: PCM samples from a WAV or Ogg Vorbis file, with its format and length.
#include <memory>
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
  // The samples as floats in [-1, 1], interleaved, mono or stereo (channels beyond the first
  // two are dropped); made on the first call and shared with the mixer, which may keep it
  // after the clip is unloaded. Main thread.
  std::shared_ptr<const std::vector<float>> FloatFrames() const;
  int mixChannels() const { return channels_ >= 2 ? 2 : 1; }

  // Parses a RIFF/WAVE file with PCM data (format 1; 1 to 8 channels; 8, 16, 24 or 32
  // bits). Throws AssetDataError for anything else. The payload is such a file.
  static std::unique_ptr<AudioClip> FromWav(std::span<const uint8_t> wav);
  // Most bytes of 16-bit PCM an Ogg Vorbis stream may decode to: the setting
  // `kMaxDecodedAudioBytesSetting`, or kDefaultMaxDecodedAudioBytes when it is unset or not a
  // positive whole number. A few kilobytes of stream may hold hours of silence.
  static constexpr const char* kMaxDecodedAudioBytesSetting = "assets.max_decoded_audio_bytes";
  static constexpr int kDefaultMaxDecodedAudioBytes = 128 << 20;
  static int MaxDecodedAudioBytes();
  // Decodes an Ogg Vorbis stream to 16-bit PCM. Throws AssetDataError when it is not one,
  // when its length (declared by its last page) is beyond MaxDecodedAudioBytes() before
  // anything is decoded, or when decoding goes past that bound all the same.
  static std::unique_ptr<AudioClip> FromOgg(std::span<const uint8_t> ogg);
  // The payload is a WAV file or an Ogg Vorbis stream (told apart by their magic).
  static std::unique_ptr<AudioClip> Decode(const std::string& name, std::span<const uint8_t> payload);
  // A WAV file holding `pcm` (for tools and tests).
  static std::vector<uint8_t> MakeWav(int channels, int frequency, int bitsPerSample, std::span<const uint8_t> pcm);

 private:
  int channels_ = 0, frequency_ = 0, bits_ = 0, samples_ = 0;
  std::vector<uint8_t> pcm_;
  mutable std::shared_ptr<const std::vector<float>> floats_;
};

}  // namespace shell
