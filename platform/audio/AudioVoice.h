#pragma once
// One voice's playback as the main thread sees it: the samples, how they play from which
// sample position, and the commands that keep the mixer's copy in step. Playing state and
// position follow the engine's unscaled time exactly as the mixer plays them, so a
// non-looping voice stops being "playing" when its samples have run out, with or without a
// mixer. Main thread only.
#include <cstdint>

#include "platform/audio/AudioMixer.h"

namespace shell {

class AudioVoice {
 public:
  AudioVoice() = default;
  ~AudioVoice() { Stop(); }
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;

  const VoiceSamples& samples() const { return samples_; }
  // Sets the samples; a playing voice stops.
  void SetSamples(VoiceSamples samples);
  bool loop() const { return state_.loop; }
  void SetLoop(bool loop);
  void SetGain(float gain);
  // Playback speed (its magnitude; 1 plays at the samples' own rate).
  void SetPitch(float pitch);

  // Plays from clip frame `fromFrame` after `delaySeconds`.
  void Play(double delaySeconds, double fromFrame = 0);
  void Stop();
  void Pause();
  void UnPause();
  // Between Play and Stop (including a pause), and not run out.
  bool active() const;
  bool paused() const { return active() && state_.paused; }
  bool isPlaying() const { return active() && !state_.paused; }
  // Position in clip frames (wrapped for loops, at most the length otherwise).
  double Position() const;
  void SetPosition(double frames);

 private:
  static int64_t Now();
  double PositionAt(int64_t at) const;
  double Step() const;
  void SendUpdate();
  void Settle();

  VoiceSamples samples_;
  VoiceState state_;
  float pitch_ = 1;
  bool playing_ = false;
  uint32_t voice_ = 0;
  AudioMixer* mixer_ = nullptr;  // the mixer the voice was started on
};

}  // namespace shell
