#pragma once
// Resumable tasks: C++20 coroutines hosted on a component and resumed by the frame loop.
//
//   Task Fade(Component* self) {
//     co_await WaitSeconds(0.5f);         // scaled time: time scale 0 freezes it
//     co_await WaitRealSeconds(1.0f);     // real time
//     co_await WaitFrame();               // next frame
//     co_await WaitEndOfFrame();          // end of the current frame
//     co_await WaitUntil([&] { return ready; });
//     co_await OtherTask();               // nested task, run to its end
//   }
//   TaskHandle h = component->StartTask(Fade(component));
//
// A started task runs at once up to its first wait. Stopping a task destroys its coroutine
// frame and every nested task it awaits; no more of it runs. Within a frame, tasks resume in
// start order. An exception escaping a nested task propagates to the awaiting task; one
// escaping the outermost task is logged as an engine exception and ends the task.
// Main thread only.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace shell {

struct TaskHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  constexpr bool operator==(const TaskHandle&) const = default;
  explicit constexpr operator bool() const { return index != 0; }
};

class TaskScheduler;

// What a suspended task waits for.
struct TaskWait {
  enum class Kind : uint8_t { None, Frame, Seconds, RealSeconds, EndOfFrame, Until, FrameOrBetween };
  Kind kind = Kind::None;
  double until = 0;              // deadline for Seconds / RealSeconds
  int64_t frame = 0;             // frame in which the wait started
  std::function<bool()> predicate;  // Until; FrameOrBetween: the condition to resume sooner
};

class [[nodiscard]] Task {
 public:
  struct promise_type {
    std::coroutine_handle<> continuation;  // awaiting parent, if nested
    std::exception_ptr error;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) { Reset(); h_ = std::exchange(o.h_, {}); }
    return *this;
  }
  ~Task() { Reset(); }
  bool Valid() const { return static_cast<bool>(h_); }
  bool Done() const { return !h_ || h_.done(); }

  // Awaiting a task runs it as a nested task to its end.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept;
  void await_resume();

  Handle Release() { return std::exchange(h_, {}); }

 private:
  explicit Task(Handle h) : h_(h) {}
  void Reset() {
    if (h_) { h_.destroy(); h_ = {}; }
  }
  Handle h_;
};

// Wait awaitables. Each records its condition on the running task and suspends it.
struct WaitAwaiter {
  TaskWait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}
};
WaitAwaiter WaitFrame();
WaitAwaiter WaitSeconds(double seconds);
WaitAwaiter WaitRealSeconds(double seconds);
WaitAwaiter WaitEndOfFrame();
WaitAwaiter WaitUntil(std::function<bool()> predicate);
WaitAwaiter WaitWhile(std::function<bool()> predicate);
// Resumes at the next frame, as WaitFrame does, or sooner: in the wait between frames, once
// `sooner` is true when the engine's idle hooks run (a transfer or worker woke the engine).
// The task then runs between frames, on the main thread.
WaitAwaiter WaitFrameOrBetween(std::function<bool()> sooner);

}  // namespace shell
