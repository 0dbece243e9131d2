#include "platform/scene/Engine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "platform/storage/Preferences.h"

namespace shell {
namespace {
Engine* g_current = nullptr;

enum ListId { kUpdateList = 0, kLateList = 1, kFixedList = 2, kSignalList = 3 };

// Wake-ups from service threads; process-wide, so a thread never needs the engine itself.
// Never destroyed: service threads (the transfer thread) may still wake it while statics are
// torn down at exit.
struct WakeState {
  std::mutex mutex;
  std::condition_variable cv;
  bool pending = false;
};
WakeState& Waker() {
  static WakeState* state = new WakeState;
  return *state;
}

// Longest single wait: a quit request (e.g. from a signal handler, which cannot notify)
// is seen within this time.
constexpr double kWaitSlice = 0.05;
}  // namespace

Engine::Engine(EngineConfig config, Clock* clock)
    : config_(std::move(config)), clock_(clock ? clock : &ownClock_), tasks_(std::make_unique<TaskScheduler>(*this)) {
  if (g_current) throw std::logic_error("only one engine may run at a time");
  g_current = this;
  startClock_ = lastClock_ = clock_->Now();
  if (!config_.appArea.empty() || !config_.dataDir.empty()) Application::SetPaths(config_.appArea, config_.dataDir);
}

Engine::~Engine() {
  DestroyScene();
  tasks_.reset();
  g_current = nullptr;
}

Engine* Engine::Current() { return g_current; }

double Engine::realtimeSinceStartup() const { return clock_->Now() - startClock_; }

void Engine::SetTimeScale(double scale) { timeScale_ = std::max(0.0, scale); }

void Engine::RequestQuit(int exitCode) {
  exitCode_.store(exitCode);
  quitRequested_.store(true);
}

void Engine::SetFocus(bool focused) {
  std::lock_guard lock(signalMutex_);
  signals_.emplace_back(0, focused);
}

void Engine::SetPause(bool paused) {
  std::lock_guard lock(signalMutex_);
  signals_.emplace_back(1, paused);
}

void Engine::Post(std::function<void()> fn) {
  std::lock_guard lock(signalMutex_);
  posted_.push_back(std::move(fn));
}

void Engine::Wake() {
  WakeState& w = Waker();
  {
    std::lock_guard lock(w.mutex);
    w.pending = true;
  }
  w.cv.notify_one();
}

void Engine::IdleUntil(double clockTime) {
  WakeState& w = Waker();
  const bool realTime = dynamic_cast<RealClock*>(clock_) != nullptr;
  auto runIdle = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    RunHooks(HookPhase::Idle);
    tasks_->RunIdlePhase();
    idleHookSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  while (!quitRequested_.load()) {
    bool woken = false;
    const double now = clock_->Now();
    if (now >= clockTime) break;
    if (realTime) {
      const double wait = std::min(clockTime - now, kWaitSlice);
      std::unique_lock lock(w.mutex);
      w.cv.wait_for(lock, std::chrono::duration<double>(wait), [&] { return w.pending; });
      woken = std::exchange(w.pending, false);
    } else {
      // A clock of the caller's (tests): its own sleep, with the wake-ups taken before it.
      {
        std::lock_guard lock(w.mutex);
        woken = std::exchange(w.pending, false);
      }
      if (!woken) clock_->SleepUntil(std::min(clockTime, now + kWaitSlice));
    }
    if (woken) runIdle();
  }
}

int Engine::AddFrameHook(HookPhase phase, std::function<void()> hook) {
  int id = nextHookId_++;
  hooks_.push_back({id, phase, std::move(hook)});
  return id;
}

void Engine::RemoveFrameHook(int id) {
  for (auto& h : hooks_)
    if (h.id == id) h.fn = nullptr;  // removed lazily: hooks may remove themselves while running
}

void Engine::RunHooks(HookPhase phase) {
  const size_t n = hooks_.size();
  for (size_t i = 0; i < n; ++i) {
    if (hooks_[i].phase != phase || !hooks_[i].fn) continue;
    auto fn = hooks_[i].fn;  // copy: the hook may add hooks (reallocating the vector)
    fn();
  }
  std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

void Engine::RegisterComponent(Component* c) {
  auto add = [&](std::vector<Component*>& list, int id) {
    c->listIndex_[id] = static_cast<int32_t>(list.size());
    list.push_back(c);
  };
  if (c->callbacks_ & kCallUpdate) add(updateList_, kUpdateList);
  if (c->callbacks_ & kCallLateUpdate) add(lateList_, kLateList);
  if (c->callbacks_ & kCallFixedUpdate) add(fixedList_, kFixedList);
  if (c->callbacks_ & (kCallFocus | kCallPause)) add(signalList_, kSignalList);
  startList_.push_back(c);
}

void Engine::DeliverSignals() {
  std::vector<std::pair<int, bool>> signals;
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard lock(signalMutex_);
    signals.swap(signals_);
    posted.swap(posted_);
  }
  for (auto& fn : posted) fn();
  for (auto [kind, value] : signals) {
    if (kind == 0) focused_ = value;
    const size_t n = signalList_.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = signalList_[i];
      if (!c || !c->isActiveAndEnabled()) continue;
      if (kind == 0)
        c->OnApplicationFocus(value);
      else
        c->OnApplicationPause(value);
    }
  }
}

void Engine::RunStarts() {
  if (startList_.empty()) return;
  std::vector<Component*> pending;
  pending.swap(startList_);
  // Components added by a Start are appended to startList_ and start next frame.
  for (size_t i = 0; i < pending.size(); ++i) {
    Component* c = pending[i];
    if (!c) continue;
    if (c->destroying_) continue;
    if (!c->isActiveAndEnabled()) {
      startList_.push_back(c);  // starts when first active and enabled
      continue;
    }
    if (c->started_) continue;
    c->started_ = true;
    // Start may destroy components still waiting in `pending`; they are nulled there below.
    startPending_ = &pending;
    c->Start();
    startPending_ = nullptr;
  }
}

void Engine::Dispatch(uint32_t callback) {
  std::vector<Component*>* list = callback == kCallUpdate ? &updateList_
                                  : callback == kCallLateUpdate ? &lateList_
                                                                : &fixedList_;
  const size_t n = list->size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = (*list)[i];
    if (!c || !c->started_ || !c->enabled_ || !c->owner_->activeInHierarchy_) continue;
    if (callback == kCallUpdate)
      c->Update();
    else if (callback == kCallLateUpdate)
      c->LateUpdate();
    else
      c->FixedUpdate();
  }
}

void Engine::Step() {
  inFrame_ = true;
  const double now = clock_->Now();
  unscaledDeltaTime_ = std::max(0.0, now - lastClock_);
  lastClock_ = now;
  deltaTime_ = std::min(unscaledDeltaTime_, config_.maximumDeltaTime) * timeScale_;
  time_ += deltaTime_;
  unscaledTime_ += unscaledDeltaTime_;
  ++frameCount_;

  DeliverSignals();
  RunStarts();

  // Fixed steps of scaled time, bounded by the maximum frame time.
  if (config_.fixedDeltaTime > 0) {
    inFixedStep_ = true;
    while (fixedTime_ + config_.fixedDeltaTime <= time_ + 1e-9) {
      fixedTime_ += config_.fixedDeltaTime;
      Dispatch(kCallFixedUpdate);
    }
    inFixedStep_ = false;
  }

  Dispatch(kCallUpdate);
  RunHooks(HookPhase::PreTasks);
  tasks_->RunFramePhase();
  Dispatch(kCallLateUpdate);
  RunHooks(HookPhase::PostUpdate);
  tasks_->RunEndOfFramePhase();
  ProcessDestroyQueue();
  CompactLists();
  Preferences::Tick(clock_->Now());
  inFrame_ = false;
}

int Engine::Run(const RunLimits& limits) {
  const double start = clock_->Now();
  int64_t frames = 0;
  while (!quitRequested_.load()) {
    if (limits.maxFrames >= 0 && frames >= limits.maxFrames) break;
    if (limits.maxSeconds >= 0 && clock_->Now() - start >= limits.maxSeconds) break;
    const double frameStart = clock_->Now();
    Step();
    ++frames;
    if (limits.paced && config_.targetFrameRate > 0 && !quitRequested_.load())
      IdleUntil(frameStart + 1.0 / config_.targetFrameRate);
  }
  return exitCode_.load();
}

void Engine::DestroyScene() {
  // With their callbacks, newest roots last.
  while (!roots_.empty()) DestroyObjectNow(roots_.front().get());
}

size_t Engine::SceneObjectCount() const {
  size_t n = 0;
  std::vector<const SceneObject*> open;
  for (const auto& root : roots_) open.push_back(root.get());
  while (!open.empty()) {
    const SceneObject* o = open.back();
    open.pop_back();
    ++n;
    for (size_t i = 0; i < o->childCount(); ++i) open.push_back(o->GetChild(i));
  }
  return n;
}

void Engine::LoadScene() {
  std::vector<Ref<SceneObject>> doomed;
  for (auto& root : roots_)
    if (!root->dontDestroyOnLoad_) doomed.emplace_back(root.get());
  for (auto& ref : doomed)
    if (SceneObject* o = ref.Get()) DestroyObjectNow(o);
}

void Engine::ScheduleDestroy(SceneObject* obj) { pendingDestroy_.push_back(obj->Handle()); }

void Engine::ScheduleDestroy(Component* c) {
  if (dynamic_cast<Transform*>(c)) {
    EngineLog::Write(LogType::Error, "A transform cannot be destroyed on its own; destroy its scene object");
    return;
  }
  pendingDestroy_.push_back(c->Handle());
}

void Engine::ProcessDestroyQueue() {
  // Destruction may queue more; loop until the queue is empty (bounded by the objects alive).
  while (!pendingDestroy_.empty()) {
    std::vector<ObjectHandle> batch;
    batch.swap(pendingDestroy_);
    for (ObjectHandle h : batch) {
      Object* o = Object::Resolve(h);
      if (!o) continue;
      if (auto* obj = dynamic_cast<SceneObject*>(o))
        DestroyObjectNow(obj);
      else if (auto* c = dynamic_cast<Component*>(o))
        DestroyComponentNow(c);
    }
  }
}

void Engine::Unlist(Component* c) {
  std::vector<Component*>* lists[4] = {&updateList_, &lateList_, &fixedList_, &signalList_};
  for (int i = 0; i < 4; ++i) {
    if (c->listIndex_[i] >= 0) {
      (*lists[i])[c->listIndex_[i]] = nullptr;
      c->listIndex_[i] = -1;
      listsDirty_ = true;
    }
  }
  for (auto& s : startList_)
    if (s == c) s = nullptr;
  if (startPending_)
    for (auto& s : *startPending_)
      if (s == c) s = nullptr;
  tasks_->StopAll(c);
  tasks_->CancelTimers(c);
}

void Engine::DestroyObjectNow(SceneObject* obj) {
  if (!obj || obj->destroyingNow_) return;
  obj->destroyingNow_ = true;
  Ref<SceneObject> self(obj);
  std::vector<Ref<Component>> comps;
  obj->CollectComponents(comps);
  obj->MarkDestroying();
  for (auto& ref : comps)
    if (Component* c = ref.Get(); c && c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  for (auto& ref : comps)
    if (Component* c = ref.Get(); c && c->awoken_) c->OnDestroy();
  for (auto& ref : comps)
    if (Component* c = ref.Get()) Unlist(c);
  obj = self.Get();
  if (!obj) return;
  std::unique_ptr<SceneObject> owned;
  if (SceneObject* parent = obj->parent_) {
    auto& siblings = parent->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
      if (it->get() == obj) {
        owned = std::move(*it);
        siblings.erase(it);
        break;
      }
  } else {
    owned = DetachRoot(obj);
  }
  owned.reset();
}

void Engine::DestroyComponentNow(Component* c) {
  if (!c || !c->owner_) return;
  if (dynamic_cast<Transform*>(c)) {
    EngineLog::Write(LogType::Error, "A transform cannot be destroyed on its own; destroy its scene object");
    return;
  }
  if (c->destroying_) return;  // already going, alone or with its scene object
  Ref<Component> ref(c);
  c->destroying_ = true;
  if (c->enabledCalled_) {
    c->enabledCalled_ = false;
    c->OnDisable();
  }
  if (ref && c->awoken_) c->OnDestroy();
  if (!ref) return;
  Unlist(c);
  SceneObject* owner = c->owner_;
  auto& comps = owner->components_;
  for (auto it = comps.begin(); it != comps.end(); ++it)
    if (it->get() == c) {
      std::unique_ptr<Component> owned = std::move(*it);
      comps.erase(it);
      owned.reset();
      break;
    }
}

std::unique_ptr<SceneObject> Engine::DetachRoot(SceneObject* obj) {
  for (auto it = roots_.begin(); it != roots_.end(); ++it)
    if (it->get() == obj) {
      std::unique_ptr<SceneObject> owned = std::move(*it);
      roots_.erase(it);
      return owned;
    }
  return nullptr;
}

void Engine::CompactLists() {
  std::erase(startList_, nullptr);
  if (!listsDirty_) return;
  listsDirty_ = false;
  std::vector<Component*>* lists[4] = {&updateList_, &lateList_, &fixedList_, &signalList_};
  for (int id = 0; id < 4; ++id) {
    auto& list = *lists[id];
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i]) continue;
      list[i]->listIndex_[id] = static_cast<int32_t>(out);
      list[out++] = list[i];
    }
    list.resize(out);
  }
}

}  // namespace shell
