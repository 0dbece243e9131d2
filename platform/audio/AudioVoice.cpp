#include "platform/audio/AudioVoice.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/Engine.h"

namespace shell {

int64_t AudioVoice::Now() {
  Engine* e = Engine::Current();
  return e ? std::llround(e->unscaledTime() * AudioMixer::kRate) : 0;
}

double AudioVoice::Step() const {
  return static_cast<double>(samples_.frequency) / AudioMixer::kRate * std::fabs(pitch_);
}

double AudioVoice::PositionAt(int64_t at) const {
  if (state_.paused || at <= state_.at) return state_.position;
  return state_.position + static_cast<double>(at - state_.at) * state_.step;
}

void AudioVoice::Settle() {
  if (playing_ && !state_.loop && !state_.paused &&
      PositionAt(Now()) >= static_cast<double>(samples_.FrameCount()))
    Stop();
}

void AudioVoice::SetSamples(VoiceSamples samples) {
  Stop();
  samples_ = std::move(samples);
  state_.step = Step();
}

void AudioVoice::SendUpdate() {
  if (voice_ && mixer_ && mixer_ == AudioMixer::Current()) mixer_->Update(voice_, state_);
}

void AudioVoice::SetLoop(bool loop) {
  Settle();
  if (state_.loop == loop) return;
  if (playing_) {
    const int64_t now = Now();
    state_.position = PositionAt(now);
    if (now > state_.at) state_.at = now;
    const auto n = static_cast<double>(samples_.FrameCount());
    // Leaving a loop continues from the position within the clip.
    if (!loop && n > 0) state_.position = std::fmod(state_.position, n);
  }
  state_.loop = loop;
  SendUpdate();
}

void AudioVoice::SetGain(float gain) {
  state_.gain = std::isfinite(gain) ? std::max(gain, 0.f) : 0.f;
  SendUpdate();
}

void AudioVoice::SetPitch(float pitch) {
  Settle();
  pitch_ = std::isfinite(pitch) ? pitch : 1.f;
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

void AudioVoice::Play(double delaySeconds, double fromFrame) {
  Stop();
  if (samples_.FrameCount() <= 0) return;
  const double delay = std::isfinite(delaySeconds) && delaySeconds > 0 ? delaySeconds : 0;
  state_.at = Now() + std::llround(delay * AudioMixer::kRate);
  state_.position = std::max(0.0, fromFrame);
  state_.step = Step();
  state_.paused = false;
  playing_ = true;
  mixer_ = AudioMixer::Current();
  if (mixer_) {
    voice_ = mixer_->NewVoice();
    mixer_->Start(voice_, samples_, state_);
  }
}

void AudioVoice::Stop() {
  if (voice_ && mixer_ && mixer_ == AudioMixer::Current()) mixer_->Stop(voice_, Now());
  voice_ = 0;
  mixer_ = nullptr;
  playing_ = false;
  state_.paused = false;
}

void AudioVoice::Pause() {
  Settle();
  if (!playing_ || state_.paused) return;
  const int64_t now = Now();
  state_.position = PositionAt(now);
  state_.at = std::max(state_.at, now);
  state_.paused = true;
  SendUpdate();
}

void AudioVoice::UnPause() {
  Settle();
  if (!playing_ || !state_.paused) return;
  state_.paused = false;
  state_.at = std::max(state_.at, Now());
  SendUpdate();
}

bool AudioVoice::active() const {
  if (!playing_) return false;
  return state_.loop || state_.paused || PositionAt(Now()) < static_cast<double>(samples_.FrameCount());
}

double AudioVoice::Position() const {
  double p = PositionAt(Now());
  const auto n = static_cast<double>(samples_.FrameCount());
  if (state_.loop && n > 0) return std::fmod(p, n);
  return std::min(p, n);
}

void AudioVoice::SetPosition(double frames) {
  Settle();
  if (!playing_ || !std::isfinite(frames)) return;
  state_.position = std::clamp(frames, 0.0, static_cast<double>(samples_.FrameCount()));
  state_.at = std::max(state_.at, Now());
  SendUpdate();
}

}  // namespace shell
