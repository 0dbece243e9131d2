#include "platform/scene/Clock.h"

#include <chrono>
#include <thread>

namespace shell {

double RealClock::Now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::SleepUntil(double t) {
  double remaining = t - Now();
  if (remaining > 0) std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
}

}  // namespace shell
