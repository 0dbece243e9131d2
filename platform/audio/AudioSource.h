#pragma once
// An audio source: plays one clip through the current mixer, with loop, volume, mute and
// pitch (see AudioVoice for how its state follows time). Main thread only.
#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioVoice.h"
#include "platform/scene/Component.h"

namespace shell {

class AudioSource : public Component {
 public:
  AudioClip* clip() const { return clip_.Get(); }
  // Sets the clip; a playing source stops.
  void SetClip(AudioClip* clip);
  bool loop() const { return voice_.loop(); }
  void SetLoop(bool loop) { voice_.SetLoop(loop); }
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
  void Stop() { voice_.Stop(); }
  void Pause() { voice_.Pause(); }
  void UnPause() { voice_.UnPause(); }
  // True from Play until Stop, Pause or the clip's end (looping clips do not end).
  bool isPlaying() const { return clip_.Get() && voice_.isPlaying(); }
  // Playback position in seconds within the clip.
  float time() const;
  void SetTime(float seconds);

  void OnDestroy() override { Stop(); }

 private:
  void ApplyGain() { voice_.SetGain(mute_ ? 0.f : volume_); }

  Ref<AudioClip> clip_;
  AudioVoice voice_;
  float volume_ = 1, pitch_ = 1;
  bool mute_ = false;
  double pendingTime_ = 0;  // clip frames; the start position of the next play
};

}  // namespace shell
