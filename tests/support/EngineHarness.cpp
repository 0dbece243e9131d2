#include "tests/support/EngineHarness.h"

#include <chrono>
#include <thread>

namespace shell::test {

bool RealTimeEngine::RunUntil(const std::function<bool()>& done, double timeoutSeconds) {
  const double deadline = clock_.Now() + timeoutSeconds;
  while (clock_.Now() < deadline) {
    engine_->Step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace shell::test
