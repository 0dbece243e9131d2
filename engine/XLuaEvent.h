#pragma once
// The main-thread event bus from native code to the scripts: handlers registered by name
// (one-shot or persistent), events raised by name with a list of values. Raised on the main
// thread an event is delivered at once; raised on any other thread it is queued, and each
// Update() (called by the scripts once per frame) delivers the oldest queued event. The queue
// takes no lock. A handler that throws is logged and the delivery goes on; handlers may
// register, remove or clear handlers while they run. Handlers are plain callables; the Lua
// binding wraps Lua functions in them.
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

enum class XluaEventType { LoginSuccess = 0 };

class XLuaEvent {
 public:
  // Event arguments: texts, numbers, booleans (or script values the binding passes on).
  using Args = std::vector<std::any>;
  using Handler = std::function<void(const Args& args)>;

  // Registers a one-shot / persistent handler unless one is registered for the name
  // (the first registration wins). Main thread.
  static void AddEvent(std::string_view eventName, Handler callback);
  static void AddNotOnceEvent(std::string_view eventName, Handler callback);
  // Removes the name from both maps. Main thread.
  static void DelEvent(std::string_view eventName);
  // Empties both maps and drops every queued event. Main thread.
  static void Clear();

  // Raises an event: delivered now on the main thread, queued elsewhere. Any thread.
  static void CallEvent(std::string_view eventName, Args args);
  template <class... A>
  static void Raise(std::string_view eventName, A&&... args) {
    CallEvent(eventName, Args{std::any(std::forward<A>(args))...});
  }
  // Delivers at most one queued event (oldest first); does nothing off the main thread.
  static void Update();

  // The thread that created the Lua environment (LuaModule); before that no thread is.
  static bool IsMainThread();
  // Handlers registered under the name (0, 1 or 2) and events waiting in the queue.
  static int HandlerCount(std::string_view eventName);
  // Handlers registered under every name (leak checks).
  static size_t HandlerCount();
  static size_t QueuedCount();
};

}  // namespace shell
