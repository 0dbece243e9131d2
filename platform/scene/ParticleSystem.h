#pragma once
// Particle-system data: the timing and emission settings of one emitter. No simulation runs
// on the headless host; the values are what scripts and helpers read. Main thread only.
#include "platform/scene/Component.h"

namespace shell {

class ParticleSystem : public Component {
 public:
  struct MainModule {
    float duration = 5.0f;
    bool loop = true;
    float startDelay = 0.0f;
    float startLifetime = 5.0f;
  };
  struct EmissionModule {
    bool enabled = true;
    float rateOverTimeMultiplier = 10.0f;
  };

  MainModule main;
  EmissionModule emission;
};

}  // namespace shell
