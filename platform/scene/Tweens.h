#pragma once
// The tweening package: moves a transform's position, local scale or Euler angles from where
// it is to a target over a span of scaled time (linear, or eased in and out), stepped by the
// current engine once a frame after the frame's updates. A tween whose transform is destroyed
// ends without completing; a finished one sets the target exactly and calls its completion.
// Clear ends every tween without completing it and keeps the package (a soft restart).
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/base/Math.h"

namespace shell {

class Transform;

class Tweens {
 public:
  enum class Property { Position, LocalScale, EulerAngles };
  enum class Ease { Linear, InOut };
  struct Id {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
  };

  // Starts a tween of `target` (replacing a running one of the same property); a duration
  // of 0 or less ends at the next step. Throws std::invalid_argument for a null target.
  static Id To(Transform* target, Property property, Vector3 to, double duration, Ease ease = Ease::InOut,
               std::function<void()> onComplete = {});
  // Ends one tween where it is, without completing it.
  static void Kill(Id id);
  static void Clear();
  static size_t ActiveCount();
  static bool IsActive(Id id);
  // Moves every tween on by `dt` seconds (the frame step passes the scaled frame time).
  static void Step(double dt);
};

}  // namespace shell
