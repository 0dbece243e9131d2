#include "platform/scene/TaskScheduler.h"

#include <algorithm>
#include <exception>

#include "platform/base/CallOut.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Engine.h"

namespace shell {

namespace {
thread_local TaskScheduler::Entry* g_running = nullptr;
// Phase serials are process-wide so that waits recorded under one engine never look newer
// than the phases of a later one.
thread_local uint64_t g_serial = 0;
thread_local uint64_t g_phaseSerial = 1;
}  // namespace

TaskScheduler::Entry* TaskScheduler::Running() { return g_running; }

void TaskScheduler::SetLeaf(std::coroutine_handle<> leaf) {
  if (g_running) g_running->leaf = leaf;
}

void TaskScheduler::SetWait(TaskWait wait) {
  if (!g_running) return;
  g_running->wait = std::move(wait);
  g_running->waitSerial = g_serial;
}

TaskScheduler::~TaskScheduler() {
  for (auto& e : slots_)
    if (e && e->live && e->root) {
      e->root.destroy();
      e->root = {};
    }
}

TaskHandle TaskScheduler::Start(Component* host, Task task) {
  if (!task.Valid() || task.Done()) return {};
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    if (slots_.empty()) slots_.push_back(nullptr);
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back(std::make_unique<Entry>());
    slots_.back()->index = index;
  }
  Entry* e = slots_[index].get();
  e->live = true;
  e->running = false;
  e->stopRequested = false;
  e->host = host ? host->Handle() : ObjectHandle{};
  e->root = task.Release();
  e->leaf = e->root;
  e->wait = {};
  order_.push_back(e);
  TaskHandle handle{index, e->generation};
  Resume(e);
  return handle;
}

void TaskScheduler::Resume(Entry* e) {
  Entry* prev = g_running;
  g_running = e;
  e->running = true;
  e->wait = {};
  e->leaf.resume();
  e->running = false;
  g_running = prev;
  if (e->stopRequested || e->root.done()) Finish(e);
}

void TaskScheduler::Finish(Entry* e) {
  if (!e->live) return;
  if (e->running) {  // stopped from inside its own code: destroy once it suspends
    e->stopRequested = true;
    return;
  }
  Task::Handle root = e->root;
  std::exception_ptr error = root && root.done() ? root.promise().error : nullptr;
  e->live = false;
  e->root = {};
  e->leaf = {};
  e->wait = {};
  ++e->generation;
  pendingFreeSlots_.push_back(e->index);
  dirty_ = true;
  if (root) root.destroy();  // destroys nested tasks with it
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& ex) {
      EngineLog::Write(LogType::Exception, std::string("Task failed: ") + ex.what());
    } catch (...) {
      EngineLog::Write(LogType::Exception, "Task failed with an unknown error");
    }
  }
}

TaskScheduler::Entry* TaskScheduler::Find(TaskHandle h) const {
  if (h.index == 0 || h.index >= slots_.size()) return nullptr;
  Entry* e = slots_[h.index].get();
  return e && e->live && e->generation == h.generation ? e : nullptr;
}

void TaskScheduler::Stop(TaskHandle handle) {
  if (Entry* e = Find(handle)) Finish(e);
}

bool TaskScheduler::IsRunning(TaskHandle handle) const {
  Entry* e = Find(handle);
  return e && !e->stopRequested;
}

void TaskScheduler::StopAll(const Component* host) {
  if (!host) return;
  ObjectHandle h = host->Handle();
  // Copy: finishing a task may start or stop others through destructors.
  std::vector<Entry*> hosted;
  for (Entry* e : order_)
    if (e->live && e->host == h) hosted.push_back(e);
  for (Entry* e : hosted) Finish(e);
}

void TaskScheduler::RunFramePhase() {
  uint64_t serial = ++g_phaseSerial;
  g_serial = serial;
  const int64_t frame = engine_.frameCount();
  const double now = engine_.time();
  const double real = engine_.realtimeSinceStartup();
  const size_t count = order_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry* e = order_[i];
    if (!e->live || e->running || e->waitSerial >= serial) continue;
    if (e->host && !Object::Resolve(e->host)) {  // host gone
      Finish(e);
      continue;
    }
    const TaskWait& w = e->wait;
    bool ready = false;
    switch (w.kind) {
      case TaskWait::Kind::Frame: ready = frame > w.frame; break;
      case TaskWait::Kind::Seconds: ready = frame > w.frame && now >= w.until; break;
      case TaskWait::Kind::RealSeconds: ready = frame > w.frame && real >= w.until; break;
      case TaskWait::Kind::Until:
        if (frame > w.frame && w.predicate && !Check(e, ready)) continue;
        break;
      case TaskWait::Kind::FrameOrBetween: ready = frame > w.frame; break;
      case TaskWait::Kind::EndOfFrame:
      case TaskWait::Kind::None: break;
    }
    if (ready) {
      g_serial = serial;
      Resume(e);
    }
  }
  g_serial = serial;
  // Timers: fire in creation order; those added during this phase wait for a later frame.
  const size_t timers = timerOrder_.size();
  for (size_t i = 0; i < timers; ++i) {
    Timer* t = timerOrder_[i];
    if (!t->live || t->frame >= frame || now < t->due) continue;
    if (t->host && !Object::Resolve(t->host)) {
      CancelTimer({t->index, t->generation});
      continue;
    }
    std::function<void()> cb = std::move(t->callback);
    CancelTimer({t->index, t->generation});
    // A failing callback is logged; the frame and the other timers go on.
    if (cb) (void)CallOut(NoOwner{}, "Timer callback", std::move(cb));
  }
  Compact();
}

bool TaskScheduler::Check(Entry* e, bool& ready) {
  // The predicate may stop its own task or destroy the host: the entry is only finished once
  // the predicate has returned.
  e->running = true;
  bool failed = false;
  try {
    ready = e->wait.predicate();
  } catch (const std::exception& ex) {
    failed = true;
    EngineLog::Write(LogType::Exception, std::string("Task failed: ") + ex.what());
  }
  e->running = false;
  if (failed || e->stopRequested) {
    Finish(e);
    return false;
  }
  return true;
}

void TaskScheduler::RunIdlePhase() {
  uint64_t serial = ++g_phaseSerial;
  g_serial = serial;
  const size_t count = order_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry* e = order_[i];
    if (!e->live || e->running || e->waitSerial >= serial) continue;
    if (e->wait.kind != TaskWait::Kind::FrameOrBetween || !e->wait.predicate) continue;
    if (e->host && !Object::Resolve(e->host)) {
      Finish(e);
      continue;
    }
    bool ready = false;
    if (!Check(e, ready)) continue;
    if (ready) {
      g_serial = serial;
      Resume(e);
    }
  }
  g_serial = serial;
  Compact();
}

void TaskScheduler::RunEndOfFramePhase() {
  uint64_t serial = ++g_phaseSerial;
  g_serial = serial;
  const size_t count = order_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry* e = order_[i];
    if (!e->live || e->running || e->waitSerial >= serial) continue;
    if (e->wait.kind != TaskWait::Kind::EndOfFrame) continue;
    if (e->host && !Object::Resolve(e->host)) {
      Finish(e);
      continue;
    }
    g_serial = serial;
    Resume(e);
  }
  g_serial = serial;
  Compact();
}

TimerHandle TaskScheduler::AddTimer(Component* host, std::function<void()> callback, double delaySeconds) {
  uint32_t index;
  if (!freeTimers_.empty()) {
    index = freeTimers_.back();
    freeTimers_.pop_back();
  } else {
    if (timerSlots_.empty()) timerSlots_.push_back(nullptr);
    index = static_cast<uint32_t>(timerSlots_.size());
    timerSlots_.push_back(std::make_unique<Timer>());
    timerSlots_.back()->index = index;
  }
  Timer* t = timerSlots_[index].get();
  t->live = true;
  t->host = host ? host->Handle() : ObjectHandle{};
  t->callback = std::move(callback);
  t->due = engine_.time() + std::max(0.0, delaySeconds);
  t->frame = engine_.frameCount();
  timerOrder_.push_back(t);
  return {index, t->generation};
}

void TaskScheduler::CancelTimer(TimerHandle h) {
  if (h.index == 0 || h.index >= timerSlots_.size()) return;
  Timer* t = timerSlots_[h.index].get();
  if (!t || !t->live || t->generation != h.generation) return;
  t->live = false;
  t->callback = nullptr;
  ++t->generation;
  pendingFreeTimers_.push_back(t->index);
  dirty_ = true;
}

void TaskScheduler::CancelTimers(const Component* host) {
  if (!host) return;
  ObjectHandle h = host->Handle();
  for (Timer* t : timerOrder_)
    if (t->live && t->host == h) CancelTimer({t->index, t->generation});
}

size_t TaskScheduler::TaskCount() const {
  size_t n = 0;
  for (Entry* e : order_) n += e->live ? 1 : 0;
  return n;
}

size_t TaskScheduler::TimerCount() const {
  size_t n = 0;
  for (Timer* t : timerOrder_) n += t->live ? 1 : 0;
  return n;
}

void TaskScheduler::Compact() {
  if (!dirty_) return;
  dirty_ = false;
  // Slots are reused only after compaction, so order_ never holds an entry twice.
  std::erase_if(order_, [](Entry* e) { return !e->live; });
  std::erase_if(timerOrder_, [](Timer* t) { return !t->live; });
  freeSlots_.insert(freeSlots_.end(), pendingFreeSlots_.begin(), pendingFreeSlots_.end());
  pendingFreeSlots_.clear();
  freeTimers_.insert(freeTimers_.end(), pendingFreeTimers_.begin(), pendingFreeTimers_.end());
  pendingFreeTimers_.clear();
}

// --- coroutine plumbing -----------------------------------------------------------------

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
  std::coroutine_handle<> parent = h.promise().continuation;
  if (parent) {
    TaskScheduler::SetLeaf(parent);
    return parent;
  }
  return std::noop_coroutine();
}

std::coroutine_handle<> Task::await_suspend(std::coroutine_handle<> parent) noexcept {
  h_.promise().continuation = parent;
  TaskScheduler::SetLeaf(h_);
  return h_;
}

void Task::await_resume() {
  if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
}

void WaitAwaiter::await_suspend(std::coroutine_handle<> h) {
  TaskScheduler::SetLeaf(h);
  Engine* engine = Engine::Current();
  if (engine) {
    wait.frame = engine->frameCount();
    if (wait.kind == TaskWait::Kind::Seconds) wait.until += engine->time();
    if (wait.kind == TaskWait::Kind::RealSeconds) wait.until += engine->realtimeSinceStartup();
  }
  TaskScheduler::SetWait(std::move(wait));
}

WaitAwaiter WaitFrame() { return {TaskWait{TaskWait::Kind::Frame, 0, 0, {}}}; }
WaitAwaiter WaitSeconds(double s) { return {TaskWait{TaskWait::Kind::Seconds, s, 0, {}}}; }
WaitAwaiter WaitRealSeconds(double s) { return {TaskWait{TaskWait::Kind::RealSeconds, s, 0, {}}}; }
WaitAwaiter WaitEndOfFrame() { return {TaskWait{TaskWait::Kind::EndOfFrame, 0, 0, {}}}; }
WaitAwaiter WaitUntil(std::function<bool()> p) { return {TaskWait{TaskWait::Kind::Until, 0, 0, std::move(p)}}; }
WaitAwaiter WaitFrameOrBetween(std::function<bool()> sooner) {
  return {TaskWait{TaskWait::Kind::FrameOrBetween, 0, 0, std::move(sooner)}};
}
WaitAwaiter WaitWhile(std::function<bool()> p) {
  return {TaskWait{TaskWait::Kind::Until, 0, 0, [p = std::move(p)] { return !p(); }}};
}

}  // namespace shell
