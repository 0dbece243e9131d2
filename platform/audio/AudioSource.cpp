#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

namespace shell {

void AudioSource::SetClip(AudioClip* clip) {
  if (clip_.Get() == clip && clip) return;
  clip_ = clip;
  pendingTime_ = 0;
  voice_.SetSamples(clip ? VoiceSamples{clip->FloatFrames(), clip->mixChannels(), clip->frequency()} : VoiceSamples{});
}

void AudioSource::SetVolume(float volume) {
  volume_ = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
  ApplyGain();
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  ApplyGain();
}

void AudioSource::SetPitch(float pitch) {
  pitch_ = std::isnan(pitch) ? 1.f : std::clamp(pitch, -3.f, 3.f);
  voice_.SetPitch(pitch_);
}

void AudioSource::PlayDelayed(double delaySeconds) {
  if (!clip_.Get()) return;
  ApplyGain();
  voice_.Play(delaySeconds, pendingTime_);
  pendingTime_ = 0;
}

float AudioSource::time() const {
  AudioClip* c = clip_.Get();
  if (!c || c->frequency() <= 0) return 0;
  const double frames = voice_.active() ? voice_.Position() : pendingTime_;
  return static_cast<float>(frames / c->frequency());
}

void AudioSource::SetTime(float seconds) {
  AudioClip* c = clip_.Get();
  if (!c || !std::isfinite(seconds)) return;
  const double frames = std::clamp(static_cast<double>(seconds) * c->frequency(), 0.0, static_cast<double>(c->samples()));
  if (voice_.active()) voice_.SetPosition(frames);
  else pendingTime_ = frames;
}

}  // namespace shell
