#pragma once
// Engines for tests: a virtual clock stepped frame by frame with a fixed frame time (exact
// waits and lifecycle order), and a real-time runner for tests that talk to real servers.
#include <functional>
#include <memory>

#include "platform/scene/Clock.h"
#include "platform/scene/Engine.h"

namespace shell::test {

class VirtualEngine {
 public:
  explicit VirtualEngine(double frameTime = 1.0 / 32, EngineConfig config = {})
      : frameTime_(frameTime), engine_(std::make_unique<Engine>(std::move(config), &clock_)) {}
  Engine& engine() { return *engine_; }
  VirtualClock& clock() { return clock_; }
  double frameTime() const { return frameTime_; }
  void SetFrameTime(double t) { frameTime_ = t; }
  // Advances the clock by one frame time and runs a frame, `n` times.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      clock_.Advance(frameTime_);
      engine_->Step();
    }
  }
  // Steps until `done` holds; returns false after `maxFrames` frames without it.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 10000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }

 private:
  double frameTime_;
  VirtualClock clock_;
  std::unique_ptr<Engine> engine_;
};

class RealTimeEngine {
 public:
  explicit RealTimeEngine(EngineConfig config = {}) : engine_(std::make_unique<Engine>(std::move(config))) {}
  Engine& engine() { return *engine_; }
  // Runs frames (about 1 ms apart) until `done` holds or `timeoutSeconds` pass.
  bool RunUntil(const std::function<bool()>& done, double timeoutSeconds = 10.0);

 private:
  RealClock clock_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace shell::test
