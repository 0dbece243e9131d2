#pragma once
// Time sources for the frame loop: the real monotonic clock, or a virtual clock that tests
// advance by hand so that waits and timers are exact.
#include <atomic>

namespace shell {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary origin; never decreases.
  virtual double Now() const = 0;
  // Blocks until Now() >= t (a virtual clock jumps there instead).
  virtual void SleepUntil(double t) = 0;
};

class RealClock final : public Clock {
 public:
  double Now() const override;
  void SleepUntil(double t) override;
};

class VirtualClock final : public Clock {
 public:
  double Now() const override { return now_.load(); }
  void SleepUntil(double t) override {
    if (t > now_.load()) now_.store(t);
  }
  void Advance(double seconds) { now_.store(now_.load() + seconds); }

 private:
  std::atomic<double> now_{0.0};
};

}  // namespace shell
