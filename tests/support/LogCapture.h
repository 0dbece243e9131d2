#pragma once
// Records every engine log message written while alive (any thread), for assertions on
// what reached the info, warning and error channels.
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/EngineLog.h"

namespace shell::test {

class LogCapture {
 public:
  struct Entry {
    std::string condition;
    std::string stackTrace;
    LogType type;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Entry> Entries() const;
  // Entries whose message contains `text`.
  std::vector<Entry> Matching(const std::string& text) const;
  void Clear();

 private:
  int hook_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace shell::test
