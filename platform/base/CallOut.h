#pragma once
// Calls from native code into code that may end its caller: script callbacks, and the
// subscribers of events that scripts subscribe to. Such a call may destroy, dispose or clear
// the object making it, that object's owner or its manager. Every such call goes through
// CallOut (or RaiseOut for an event), which keeps three rules:
//   1. what is called is held by the call itself (a copy of the callable; for an event the
//      subscriber list as it was), so the callee's code and captures live until it returns,
//      whatever becomes of the member or the event that held it;
//   2. an exception from the callee (a script error) is written to the engine log with what
//      was called, counted as an uncaught script error (ScriptErrors) and goes no further:
//      the frame loop and the caller's other calls go on;
//   3. the caller names what it stands on (`alive`: a Ref to itself, a watch of its
//      LifeToken, a weak_ptr, or NoOwner) and learns from the result whether that still
//      holds. When it does not, the caller returns at once without touching a member.
// `what` names the call in the error line: a text, or a callable that makes it (only called
// when there is an error). Main thread only (the raising thread for events).
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/base/EngineLog.h"
#include "platform/base/Event.h"
#include "platform/base/ScriptErrors.h"

namespace shell {

// A flag that an object owns and that its callers watch: a watch reads true until the owner
// is destroyed or calls End() (disposed, cleared). A copied owner gets a flag of its own.
class LifeToken {
 public:
  class Watch {
   public:
    Watch() = default;
    explicit operator bool() const { return !flag_.expired(); }

   private:
    friend class LifeToken;
    explicit Watch(std::weak_ptr<const int> flag) : flag_(std::move(flag)) {}
    std::weak_ptr<const int> flag_;
  };

  LifeToken() = default;
  LifeToken(const LifeToken&) {}
  LifeToken& operator=(const LifeToken&) { return *this; }
  ~LifeToken() = default;

  Watch watch() const { return Watch(flag_); }
  // Every watch taken so far reads false; later watches follow the object's new life.
  void End() { flag_ = std::make_shared<const int>(0); }

 private:
  std::shared_ptr<const int> flag_ = std::make_shared<const int>(0);
};

// For callers that stand on nothing of their own (static services).
struct NoOwner {
  explicit operator bool() const { return true; }
};

namespace detail {

template <class Alive>
bool Holds(const Alive& alive) {
  if constexpr (requires { alive.expired(); }) {
    return !alive.expired();
  } else {
    return static_cast<bool>(alive);
  }
}

template <class What>
std::string Describe(const What& what) {
  if constexpr (std::is_invocable_v<const What&>) {
    return std::string(what());
  } else {
    return std::string(std::string_view(what));
  }
}

}  // namespace detail

// Calls fn(args...) under the rules above. Returns whether `alive` still holds afterwards.
template <class Alive, class What, class F, class... A>
[[nodiscard]] bool CallOut(const Alive& alive, const What& what, F fn, A&&... args) {
  try {
    std::invoke(fn, std::forward<A>(args)...);
  } catch (const std::exception& e) {
    const std::string line = detail::Describe(what) + " failed: " + e.what();
    EngineLog::Write(LogType::Error, line);
    ScriptErrors::Report(line);
  }
  return detail::Holds(alive);
}

// Calls every subscriber `event` has now, in order, each as CallOut does; stops as soon as
// `alive` fails. Returns whether `alive` still holds.
template <class Alive, class What, class... E, class... A>
[[nodiscard]] bool RaiseOut(const Alive& alive, const What& what, const Event<E...>& event, const A&... args) {
  bool holds = detail::Holds(alive);
  if (!holds) return false;
  event.ForEach([&](const typename Event<E...>::Handler& handler) {
    holds = CallOut(alive, what, std::cref(handler), args...);
    return holds;
  });
  return holds;
}

}  // namespace shell
