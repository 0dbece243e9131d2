#include "engine/XLuaEvent.h"

#include <deque>
#include <map>
#include <mutex>

#include "engine/LuaModule.h"
#include "platform/base/EngineLog.h"

namespace shell {
namespace {

// Handler maps: main thread only.
std::map<std::string, XLuaEvent::Handler, std::less<>> g_callbacks;
std::map<std::string, XLuaEvent::Handler, std::less<>> g_notOnceCallbacks;

struct Queued {
  std::string name;
  XLuaEvent::Args args;
};
std::mutex g_queueMutex;
std::deque<Queued> g_queue;

void Deliver(const std::string& name, const XLuaEvent::Args& args) {
  EngineLog::Write(LogType::Log, "InnerCallEvent开始调用: " + name);
  if (auto it = g_callbacks.find(name); it != g_callbacks.end()) {
    XLuaEvent::Handler once = std::move(it->second);
    g_callbacks.erase(it);
    once(args);
    once = nullptr;  // releases the handler's function reference
    XLuaEvent::DelEvent(name);
  }
  if (auto it = g_notOnceCallbacks.find(name); it != g_notOnceCallbacks.end()) {
    XLuaEvent::Handler keep = it->second;  // the handler may unregister itself
    keep(args);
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
  std::lock_guard lock(g_queueMutex);
  g_queue.clear();
}

void XLuaEvent::CallEvent(std::string_view eventName, Args args) {
  if (IsMainThread()) {
    Deliver(std::string(eventName), args);
    return;
  }
  EngineLog::Write(LogType::Log, "不是主线程，先缓存" + std::string(eventName));
  std::lock_guard lock(g_queueMutex);
  g_queue.push_back({std::string(eventName), std::move(args)});
}

void XLuaEvent::Update() {
  if (!IsMainThread()) return;
  Queued next;
  {
    std::lock_guard lock(g_queueMutex);
    if (g_queue.empty()) return;
    next = std::move(g_queue.front());
    g_queue.pop_front();
  }
  EngineLog::Write(LogType::Log, "是主线程，开始调用, " + next.name);
  Deliver(next.name, next.args);
}

bool XLuaEvent::IsMainThread() { return LuaModule::mainThreadId != 0 && LuaModule::Instance().IsMainThread(); }

int XLuaEvent::HandlerCount(std::string_view eventName) {
  return (g_callbacks.find(eventName) != g_callbacks.end() ? 1 : 0) +
         (g_notOnceCallbacks.find(eventName) != g_notOnceCallbacks.end() ? 1 : 0);
}

size_t XLuaEvent::QueuedCount() {
  std::lock_guard lock(g_queueMutex);
  return g_queue.size();
}

}  // namespace shell
