#pragma once
// The listener: the ear of the scene. Its volume scales everything the mixer plays, its
// pause holds every source. Both are process-wide, as there is one output. Main thread.
#include "platform/scene/Component.h"

namespace shell {

class AudioListener : public Component {
 public:
  static float volume() { return volume_; }
  // Clamped to [0, 1]; reaches the current mixer and every later one.
  static void SetVolume(float volume);
  static bool pause() { return pause_; }
  static void SetPause(bool pause);
  // The gain the mixer applies to its sum.
  static float MasterGain() { return pause_ ? 0.f : volume_; }

 private:
  static inline float volume_ = 1;
  static inline bool pause_ = false;
};

}  // namespace shell
