#pragma once
// Frame-rate and script-memory sampler of debug builds: a screen-space overlay canvas with a
// text element in the top left corner, showing two lines recomputed every 30 frames.
// Main thread only.
#include <string>
#include <string_view>

#include "platform/scene/Object.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasText.h"

namespace shell {

class FpsWatcher {
 public:
  // Creates the overlay: "__FPSCanvas__" (a screen-space overlay canvas) with the child
  // "FPSText" (its text element: pivot and anchors (0, 1), 300 x 100, the built-in font
  // "Arial.ttf").
  explicit FpsWatcher(float sensitivity);
  // Recomputes the lines on the first call and on frames whose number is a multiple of 30.
  void OnUIUpdate();
  // Smooths `value` into Value and formats it with `format` ("FPS: {0:N0}").
  std::string Watch(std::string_view format, float value);

  float Value = 0;
  float Sensitivity;
  std::string _cacheMemoryStr;
  std::string _cacheFPSStr;
  // The overlay's text element and canvas.
  Ref<CanvasText> CacheText;
  Ref<shell::Canvas> Canvas;
};

}  // namespace shell
