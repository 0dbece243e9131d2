#pragma once
// Faults the dev server injects on request, shared by its HTTP modules (any thread).
#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace devserver {

struct Faults {
  std::atomic<int> gateDown{0};      // the next N gate checks get no answer (connection closed)
  std::atomic<int> gate500{0};       // the next N gate checks answer HTTP 500
  std::atomic<int> gateBadJson{0};   // the next N gate checks answer a body that is not JSON
  std::atomic<int> content500{0};    // the next N content requests answer HTTP 500
  std::atomic<int> resetBody{0};     // the next N content bodies stop halfway (connection reset)
  std::atomic<int> corruptBody{0};   // the next N content bodies have one byte changed
  std::atomic<long> slowBytesPerSecond{0};  // 0: full speed
  // Content faults hit only paths containing this text (empty: every path).
  void SetMatch(std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    match = std::move(text);
  }
  bool Matches(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return match.empty() || path.find(match) != std::string::npos;
  }
  std::mutex mutex;
  std::string match;
  // Takes one from `counter` when it is positive.
  static bool Take(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0)
      if (counter.compare_exchange_weak(n, n - 1)) return true;
    return false;
  }
};

}  // namespace devserver
