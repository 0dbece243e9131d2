// Sounds from bundles and sound banks: a WAV file or an Ogg Vorbis stream (told apart by
// the magic, as AudioClip::Decode does) decodes to PCM or is refused with AssetDataError.
// A clip must be as long as its samples say and within the decoded-size bound, and the
// mixer's float frames are made from it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/assets/AssetData.h"
#include "platform/assets/AudioClip.h"
#include "platform/base/EngineLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (shell::EngineLog::SetMuted(true), true);
  (void)quiet;
  std::unique_ptr<shell::AudioClip> clip;
  try {
    clip = shell::AudioClip::Decode("fuzz", std::span<const uint8_t>(data, size));
  } catch (const shell::AssetDataError&) {
    return 0;
  }
  const size_t frame = static_cast<size_t>(clip->channels()) * static_cast<size_t>(clip->bitsPerSample() / 8);
  if (clip->channels() < 1 || clip->frequency() < 1 || frame == 0) __builtin_trap();
  if (clip->pcm().size() != static_cast<size_t>(clip->samples()) * frame) __builtin_trap();
  auto floats = clip->FloatFrames();
  if (floats->size() != static_cast<size_t>(clip->samples()) * static_cast<size_t>(clip->mixChannels()))
    __builtin_trap();
  for (float f : *floats)
    if (!(f >= -1.f && f <= 1.f)) __builtin_trap();
  return 0;
}
