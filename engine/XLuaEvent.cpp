#include "engine/XLuaEvent.h"

#include <exception>
#include <map>
#include <thread>

#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "engine/MpscQueue.h"
#include "platform/base/EngineLog.h"
#include "platform/base/ScriptErrors.h"

namespace shell {
namespace {

// Handler maps: main thread only.
std::map<std::string, XLuaEvent::Handler, std::less<>> g_callbacks;
std::map<std::string, XLuaEvent::Handler, std::less<>> g_notOnceCallbacks;

struct Queued {
  std::string name;
  XLuaEvent::Args args;
};
// Filled by any thread, drained by the main thread.
MpscQueue<Queued>& Queue() {
  static MpscQueue<Queued>* queue = new MpscQueue<Queued>();  // outlives late producers at exit
  return *queue;
}

// A failing handler is logged; the delivery goes on.
void Invoke(const XLuaEvent::Handler& handler, const std::string& name, const XLuaEvent::Args& args) {
  try {
    handler(args);
  } catch (const std::exception& e) {
    Log::Error("XLuaEvent handler of '" + name + "' failed: " + e.what());
    ScriptErrors::Report(name + " failed: " + e.what());
  }
}

void Deliver(const std::string& name, const XLuaEvent::Args& args) {
  EngineLog::Write(LogType::Log, "InnerCallEvent开始调用: " + name);
  if (auto it = g_callbacks.find(name); it != g_callbacks.end()) {
    // Taken out first: the handler may register, remove or clear handlers while it runs.
    XLuaEvent::Handler once = std::move(it->second);
    g_callbacks.erase(it);
    Invoke(once, name, args);
    once = nullptr;  // releases the handler's function reference
    XLuaEvent::DelEvent(name);
  }
  if (auto it = g_notOnceCallbacks.find(name); it != g_notOnceCallbacks.end()) {
    XLuaEvent::Handler keep = it->second;  // a copy: the handler may unregister itself
    Invoke(keep, name, args);
  }
}

}  // namespace

void XLuaEvent::AddEvent(std::string_view eventName, Handler callback) {
  g_callbacks.try_emplace(std::string(eventName), std::move(callback));
}

void XLuaEvent::AddNotOnceEvent(std::string_view eventName, Handler callback) {
  g_notOnceCallbacks.try_emplace(std::string(eventName), std::move(callback));
}

void XLuaEvent::DelEvent(std::string_view eventName) {
  if (auto it = g_callbacks.find(eventName); it != g_callbacks.end()) g_callbacks.erase(it);
  if (auto it = g_notOnceCallbacks.find(eventName); it != g_notOnceCallbacks.end()) g_notOnceCallbacks.erase(it);
}

void XLuaEvent::Clear() {
  g_callbacks.clear();
  g_notOnceCallbacks.clear();
  Queue().Clear();
}

void XLuaEvent::CallEvent(std::string_view eventName, Args args) {
  if (IsMainThread()) {
    Deliver(std::string(eventName), args);
    return;
  }
  EngineLog::Write(LogType::Log, "不是主线程，先缓存" + std::string(eventName));
  Queue().Push({std::string(eventName), std::move(args)});
}

void XLuaEvent::Update() {
  if (!IsMainThread()) return;
  // An entry whose producer is between its two steps is counted but not yet linked: wait
  // for it rather than skip it, so one call always delivers when something is queued.
  while (Queue().Size() > 0) {
    std::optional<Queued> next = Queue().TryPop();
    if (!next) {
      std::this_thread::yield();
      continue;
    }
    EngineLog::Write(LogType::Log, "是主线程，开始调用, " + next->name);
    Deliver(next->name, next->args);
    return;
  }
}

bool XLuaEvent::IsMainThread() { return LuaModule::mainThreadId != 0 && LuaModule::Instance().IsMainThread(); }

int XLuaEvent::HandlerCount(std::string_view eventName) {
  return (g_callbacks.find(eventName) != g_callbacks.end() ? 1 : 0) +
         (g_notOnceCallbacks.find(eventName) != g_notOnceCallbacks.end() ? 1 : 0);
}

size_t XLuaEvent::HandlerCount() { return g_callbacks.size() + g_notOnceCallbacks.size(); }

size_t XLuaEvent::QueuedCount() { return Queue().Size(); }

}  // namespace shell
