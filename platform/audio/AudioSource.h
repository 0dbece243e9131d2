#pragma once
// An audio source: plays one clip through the current mixer, with loop, volume, mute and
// pitch. Its playing state and time follow the engine's unscaled time exactly as the mixer
// plays it, so a non-looping source stops being "playing" when its clip has run out, even
// with no mixer at all. Main thread only.
#include <cstdint>

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/scene/Component.h"

namespace shell {

class AudioSource : public Component {
 public:
  AudioClip* clip() const { return clip_.Get(); }
  // Sets the clip; a playing source stops.
  void SetClip(AudioClip* clip);
  bool loop() const { return state_.loop; }
  void SetLoop(bool loop);
  float volume() const { return volume_; }
  // Clamped to [0, 1].
  void SetVolume(float volume);
  bool mute() const { return mute_; }
  void SetMute(bool mute);
  float pitch() const { return pitch_; }
  // Clamped to [-3, 3]; a negative pitch is played as its magnitude.
  void SetPitch(float pitch);

  // Plays the clip from the start (from `time` when set before), after `delaySeconds`.
  void Play() { PlayDelayed(0); }
  void PlayDelayed(double delaySeconds);
  void Stop();
  void Pause();
  void UnPause();
  // True from Play until Stop, Pause or the clip's end (looping clips do not end).
  bool isPlaying() const;
  // Playback position in seconds within the clip.
  float time() const;
  void SetTime(float seconds);

  void OnDestroy() override { Stop(); }

 private:
  int64_t Now() const;
  double PositionAt(int64_t at) const;  // clip frames, before wrapping
  double Step() const;
  float Gain() const { return mute_ ? 0.f : volume_; }
  void SendUpdate();
  void Settle();  // a play that has run out counts as stopped

  Ref<AudioClip> clip_;
  VoiceState state_;
  float volume_ = 1, pitch_ = 1;
  bool mute_ = false;
  bool playing_ = false;  // between Play and Stop (includes a pause)
  double pendingTime_ = 0;  // clip frames; the start position of the next play
  uint32_t voice_ = 0;
  AudioMixer* mixer_ = nullptr;  // the mixer the voice was started on
};

}  // namespace shell
