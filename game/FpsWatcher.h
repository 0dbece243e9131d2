#pragma once
// Frame-rate and script-memory sampler of debug builds: an overlay object tree and two text
// lines recomputed every 30 frames. Main thread only.
#include <string>
#include <string_view>

#include "platform/scene/Object.h"

namespace shell {

class SceneObject;

class FpsWatcher {
 public:
  // Creates the overlay objects "__FPSCanvas__" / "FPSText".
  explicit FpsWatcher(float sensitivity);
  // Recomputes the lines on the first call and on frames whose number is a multiple of 30.
  void OnUIUpdate();
  // Smooths `value` into Value and formats it with `format` ("FPS: {0:N0}").
  std::string Watch(std::string_view format, float value);

  float Value = 0;
  float Sensitivity;
  std::string _cacheMemoryStr;
  std::string _cacheFPSStr;
  // The overlay text object (its text element comes with the UI framework).
  Ref<SceneObject> CacheText;
  Ref<SceneObject> Canvas;
};

}  // namespace shell
