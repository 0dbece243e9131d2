#pragma once
// Runs the resumable tasks and delayed calls of one engine, hosted on components.
// Tasks resume in start order; timers fire in creation order after the tasks of a frame.
// Main thread only.
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/scene/Task.h"

namespace shell {

class Engine;

class TaskScheduler {
 public:
  explicit TaskScheduler(Engine& engine) : engine_(engine) {}
  ~TaskScheduler();

  TaskHandle Start(Component* host, Task task);
  void Stop(TaskHandle handle);
  void StopAll(const Component* host);
  bool IsRunning(TaskHandle handle) const;

  TimerHandle AddTimer(Component* host, std::function<void()> callback, double delaySeconds);
  void CancelTimer(TimerHandle handle);
  void CancelTimers(const Component* host);

  // Frame phase: frame, time, real-time and predicate waits, then due timers.
  void RunFramePhase();
  // End-of-frame phase: waits for the end of the frame.
  void RunEndOfFramePhase();
  // Between frames (the engine's idle hooks ran): the WaitFrameOrBetween waits whose
  // condition holds.
  void RunIdlePhase();

  // Drops finished entries from the run order (the engine calls it once per frame).
  void Compact();
  size_t TaskCount() const;
  size_t TimerCount() const;

  // One task slot and one timer slot.
  struct Entry {
    uint32_t index = 0;
    uint32_t generation = 1;
    bool live = false;
    bool running = false;
    bool stopRequested = false;
    ObjectHandle host;
    Task::Handle root;
    std::coroutine_handle<> leaf;
    TaskWait wait;
    uint64_t waitSerial = 0;  // phase serial when the wait was set
  };

  struct Timer {
    uint32_t index = 0;
    uint32_t generation = 1;
    bool live = false;
    ObjectHandle host;
    std::function<void()> callback;
    double due = 0;
    int64_t frame = 0;
  };

  // The task whose coroutine is executing right now (for the wait awaiters).
  static Entry* Running();
  static void SetLeaf(std::coroutine_handle<> leaf);
  static void SetWait(TaskWait wait);

 private:
  void Resume(Entry* entry);
  void Finish(Entry* entry);
  Entry* Find(TaskHandle handle) const;
  // Runs the wait's predicate of `e` guarded as its own code: false and the entry finished
  // when the predicate throws or stops its task.
  bool Check(Entry* e, bool& ready);

  Engine& engine_;
  std::vector<std::unique_ptr<Entry>> slots_{};  // index 0 unused
  std::vector<uint32_t> freeSlots_, pendingFreeSlots_;
  std::vector<Entry*> order_;                    // live tasks in start order
  std::vector<std::unique_ptr<Timer>> timerSlots_{};
  std::vector<uint32_t> freeTimers_, pendingFreeTimers_;
  std::vector<Timer*> timerOrder_;
  bool dirty_ = false;
};

}  // namespace shell
