#pragma once
// A light source on a scene object: the values timeline light clips drive. A headless host
// draws nothing; the values are kept for the renderer and for scripts. Main thread only.
#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace shell {

class Light final : public Component {
 public:
  Color color{1, 1, 1, 1};
  float intensity = 1;
  float bounceIntensity = 1;
  float range = 10;
};

}  // namespace shell
