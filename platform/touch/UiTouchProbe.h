#pragma once
// How the gesture recogniser learns that a finger is over a UI element: the UI framework
// installs a probe when its root exists. Without a probe nothing is over the UI.
// Main thread only.
#include <memory>

#include "platform/base/Math.h"

namespace shell {

class UiTouchProbe {
 public:
  virtual ~UiTouchProbe() = default;
  // Whether the screen point (pixels, origin at the bottom left) hits a UI element.
  virtual bool IsOverUi(Vector2 screenPosition) = 0;

  // Installs the process-wide probe (null removes it).
  static void Install(std::shared_ptr<UiTouchProbe> probe);
  static UiTouchProbe* Installed();
};

}  // namespace shell
