#pragma once
// A position shake on a transform: for `duration` seconds of scaled time the transform's
// local position swings around where it started, `vibrato` times per second along the
// strength vector (no randomness, no fade-out), and returns there at the end. The
// progress through the shake follows an easing curve. Main thread only.
#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace shell {

enum class Ease { Linear = 1, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic };

// The eased progress for t in [0, 1].
float EaseValue(Ease ease, float t);

class ShakeTween final : public Component {
 public:
  // Starts a shake on `target` (replacing a shake running there); returns it, or null.
  static ShakeTween* ShakePosition(Transform* target, float duration, Vector3 strength, int vibrato,
                                   Ease ease = Ease::OutQuad);
  void SetEase(Ease ease) { ease_ = ease; }
  bool IsPlaying() const { return playing_; }
  // Ends the shake now, at its origin.
  void Kill();

  void Update() override;

 private:
  Vector3 origin_;
  Vector3 strength_;
  float duration_ = 0;
  float elapsed_ = 0;
  int vibrato_ = 10;
  Ease ease_ = Ease::OutQuad;
  bool playing_ = false;
};

}  // namespace shell
