#pragma once
// Helpers of the networking tests: a log collector and a bounded wait.
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/base/EngineLog.h"

namespace shell::test {

// Polls `done` every millisecond; false once `timeoutSeconds` pass without it.
inline bool Eventually(const std::function<bool()>& done, double timeoutSeconds = 5.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Collects engine log lines written while it lives (any thread).
class LogLines {
 public:
  struct Line {
    std::string text;
    LogType type;
  };
  LogLines() {
    id_ = EngineLog::AddHook([this](const std::string& text, const std::string&, LogType type) {
      std::lock_guard lock(mutex_);
      lines_.push_back({text, type});
    });
  }
  ~LogLines() { EngineLog::RemoveHook(id_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // Lines containing `part` (of `type` when given).
  int Count(const std::string& part) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text.find(part) != std::string::npos; }));
  }
  int Count(const std::string& part, LogType type) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) {
      return l.type == type && l.text.find(part) != std::string::npos;
    }));
  }
  std::vector<Line> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::string All() const {
    std::string out;
    for (auto& l : Lines()) out += l.text + "\n";
    return out;
  }

 private:
  int id_;
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace shell::test
