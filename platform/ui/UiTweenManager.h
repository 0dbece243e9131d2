#pragma once
// The UI's tween manager: every transition playing, wherever its component is (on the root or
// loose). The root's frame step plays the transitions of the tree; Update moves every playing
// one on by one frame at once, and Clean stops them all without completing them (their
// callbacks are dropped), as a soft restart does before the UI goes. Main thread only.
#include <cstddef>

namespace shell {

class UiTweenManager {
 public:
  // Moves every playing transition on by `dt` seconds (a transition that ends completes).
  static void Update(float dt);
  // Stops every playing transition where it is; no callback runs.
  static void Clean();
  static size_t Count();
};

}  // namespace shell
