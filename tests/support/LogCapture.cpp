#include "tests/support/LogCapture.h"

namespace shell::test {

LogCapture::LogCapture() {
  hook_ = EngineLog::AddHook([this](const std::string& c, const std::string& s, LogType t) {
    std::lock_guard lock(mutex_);
    entries_.push_back({c, s, t});
  });
}

LogCapture::~LogCapture() { EngineLog::RemoveHook(hook_); }

std::vector<LogCapture::Entry> LogCapture::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<LogCapture::Entry> LogCapture::Matching(const std::string& text) const {
  std::lock_guard lock(mutex_);
  std::vector<Entry> out;
  for (const Entry& e : entries_)
    if (e.condition.find(text) != std::string::npos) out.push_back(e);
  return out;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace shell::test
