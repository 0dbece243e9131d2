#include "platform/base/ScriptErrors.h"

#include <atomic>
#include <mutex>

namespace shell {
namespace {

std::atomic<int> gCount{0};
std::mutex gMutex;
std::function<void(const std::string&)>& Listener() {
  static auto* listener = new std::function<void(const std::string&)>();  // never destroyed: any thread
  return *listener;
}

}  // namespace

void ScriptErrors::Report(std::string_view text) {
  gCount.fetch_add(1);
  std::function<void(const std::string&)> listener;
  {
    std::lock_guard lock(gMutex);
    listener = Listener();
  }
  if (listener) listener(std::string(text));
}

int ScriptErrors::Count() { return gCount.load(); }

void ScriptErrors::SetListener(std::function<void(const std::string& text)> listener) {
  std::lock_guard lock(gMutex);
  Listener() = std::move(listener);
}

void ScriptErrors::Reset() {
  gCount.store(0);
  SetListener(nullptr);
}

}  // namespace shell
