#pragma once
// A canvas: a scene object whose descendants carry canvas elements (CanvasText) drawn as a
// layer of the UI picture. Screen-space overlay canvases cover the whole screen, in screen
// pixels, and are drawn over the UI tree by increasing sortingOrder (equal orders in the
// order they were enabled). Main thread only.
#include <vector>

#include "platform/scene/Component.h"

namespace shell {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;

  // The active, enabled screen-space overlay canvases in drawing order.
  static std::vector<Canvas*> OverlayCanvases();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace shell
