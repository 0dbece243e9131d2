#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/Engine.h"

namespace shell {

int64_t AudioSource::Now() const {
  Engine* e = Engine::Current();
  return e ? std::llround(e->unscaledTime() * AudioMixer::kRate) : 0;
}

double AudioSource::Step() const {
  AudioClip* c = clip_.Get();
  double rate = c ? c->frequency() : AudioMixer::kRate;
  return rate / AudioMixer::kRate * std::fabs(pitch_);
}

double AudioSource::PositionAt(int64_t at) const {
  if (state_.paused || at <= state_.at) return state_.position;
  return state_.position + static_cast<double>(at - state_.at) * state_.step;
}

void AudioSource::SetClip(AudioClip* clip) {
  if (clip_.Get() == clip) return;
  Stop();
  clip_ = clip;
  pendingTime_ = 0;
}

void AudioSource::Settle() {
  AudioClip* c = clip_.Get();
  if (playing_ && (!c || (!state_.loop && !state_.paused && PositionAt(Now()) >= static_cast<double>(c->samples()))))
    Stop();
}

void AudioSource::SetLoop(bool loop) {
  Settle();
  if (state_.loop == loop) return;
  if (playing_) {
    const int64_t now = Now();
    state_.position = PositionAt(now);
    if (now > state_.at) state_.at = now;
    AudioClip* c = clip_.Get();
    // Leaving a loop continues from the position within the clip.
    if (!loop && c && c->samples() > 0) state_.position = std::fmod(state_.position, static_cast<double>(c->samples()));
  }
  state_.loop = loop;
  SendUpdate();
}

void AudioSource::SetVolume(float volume) {
  volume_ = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
  state_.gain = Gain();
  SendUpdate();
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  state_.gain = Gain();
  SendUpdate();
}

void AudioSource::SetPitch(float pitch) {
  Settle();
  pitch_ = std::isnan(pitch) ? 1.f : std::clamp(pitch, -3.f, 3.f);
  if (playing_) {
    const int64_t now = Now();
    if (now > state_.at) {
      state_.position = PositionAt(now);
      state_.at = now;
    }
  }
  state_.step = Step();
  SendUpdate();
}

void AudioSource::SendUpdate() {
  if (voice_ && mixer_ == AudioMixer::Current() && mixer_) mixer_->Update(voice_, state_);
}

void AudioSource::PlayDelayed(double delaySeconds) {
  Stop();
  AudioClip* c = clip_.Get();
  if (!c || c->samples() <= 0) return;
  const int64_t now = Now();
  const double delay = std::isfinite(delaySeconds) && delaySeconds > 0 ? delaySeconds : 0;
  state_.at = now + std::llround(delay * AudioMixer::kRate);
  state_.position = pendingTime_;
  state_.step = Step();
  state_.gain = Gain();
  state_.paused = false;
  playing_ = true;
  pendingTime_ = 0;
  mixer_ = AudioMixer::Current();
  if (mixer_) {
    voice_ = mixer_->NewVoice();
    mixer_->Start(voice_, {c->FloatFrames(), c->mixChannels(), c->frequency()}, state_);
  }
}

void AudioSource::Stop() {
  if (voice_ && mixer_ && mixer_ == AudioMixer::Current()) mixer_->Stop(voice_, Now());
  voice_ = 0;
  mixer_ = nullptr;
  playing_ = false;
  state_.paused = false;
}

void AudioSource::Pause() {
  Settle();
  if (!playing_ || state_.paused) return;
  const int64_t now = Now();
  state_.position = PositionAt(now);
  state_.at = std::max(state_.at, now);
  state_.paused = true;
  SendUpdate();
}

void AudioSource::UnPause() {
  Settle();
  if (!playing_ || !state_.paused) return;
  state_.paused = false;
  state_.at = std::max(state_.at, Now());
  SendUpdate();
}

bool AudioSource::isPlaying() const {
  if (!playing_ || state_.paused) return false;
  AudioClip* c = clip_.Get();
  if (!c) return false;
  return state_.loop || PositionAt(Now()) < static_cast<double>(c->samples());
}

float AudioSource::time() const {
  AudioClip* c = clip_.Get();
  if (!c || c->frequency() <= 0) return 0;
  if (!playing_) return static_cast<float>(pendingTime_ / c->frequency());
  double p = PositionAt(Now());
  const double n = c->samples();
  if (state_.loop && n > 0) p = std::fmod(p, n);
  else if (p > n) p = n;
  return static_cast<float>(p / c->frequency());
}

void AudioSource::SetTime(float seconds) {
  Settle();
  AudioClip* c = clip_.Get();
  if (!c || !std::isfinite(seconds)) return;
  const double frames = std::clamp(static_cast<double>(seconds) * c->frequency(), 0.0, static_cast<double>(c->samples()));
  if (!playing_) {
    pendingTime_ = frames;
    return;
  }
  const int64_t now = Now();
  state_.position = frames;
  state_.at = std::max(state_.at, now);
  SendUpdate();
}

}  // namespace shell
