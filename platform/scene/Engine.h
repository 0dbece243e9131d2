#pragma once
// The engine: owns the scene, the clock-driven frame loop, the task scheduler and the
// per-frame hooks of engine services. One engine is current at a time (Engine::Current()).
//
// One frame (Step):
//   time advance -> focus/pause signals -> Start of new components -> fixed steps
//   (FixedUpdate every 0.02 s of scaled time) -> Update -> pre-task hooks -> tasks and timers
//   -> LateUpdate -> post-update hooks -> end-of-frame tasks -> deferred destruction ->
//   preferences flush.
// Between frames Run() waits for the next frame time; a service thread that has results for
// the main thread calls Wake(), and the idle hooks run in that wait (on the main thread),
// so finished work is taken up at once rather than at the next frame.
// Main thread only, except RequestQuit/SetFocus/SetPause/Wake, which any thread may call.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Clock.h"
#include "platform/scene/Object.h"

namespace shell {

class SceneObject;
class Component;
class TaskScheduler;

struct EngineConfig {
  int screenWidth = 1280;
  int screenHeight = 720;
  Rect safeArea{0, 0, 1280, 720};
  int targetFrameRate = 60;
  double fixedDeltaTime = 0.02;
  double maximumDeltaTime = 1.0 / 3.0;
  bool debugBuild = true;
  std::filesystem::path appArea;   // in-app area (directory or package file)
  std::filesystem::path dataDir;   // document area (writable)
};

class Engine {
 public:
  // `clock` is not owned; null uses an internal real clock.
  explicit Engine(EngineConfig config = {}, Clock* clock = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();

  // Runs one frame with the time elapsed on the clock since the previous frame.
  void Step();
  struct RunLimits {
    int64_t maxFrames = -1;       // stop after this many frames (-1: no limit)
    double maxSeconds = -1;       // stop after this much real time (-1: no limit)
    bool paced = true;            // wait for the target frame rate between frames
  };
  // Runs frames until Quit, a limit or an external stop; returns the exit code.
  int Run(const RunLimits& limits);
  // Ends Run() after the current frame. Any thread.
  void RequestQuit(int exitCode);
  bool QuitRequested() const { return quitRequested_.load(); }
  int ExitCode() const { return exitCode_.load(); }

  // Application focus / pause signals, delivered to components at the next frame. Any thread.
  void SetFocus(bool focused);
  void SetPause(bool paused);
  bool IsFocused() const { return focused_; }

  // Destroys every root object not marked to survive scene changes.
  void LoadScene();
  // Destroys every scene object now, with its callbacks (the end of a session, before the
  // services its objects use end).
  void DestroyScene();
  // Scene objects alive in the scene, every level (leak checks).
  size_t SceneObjectCount() const;

  // Engine services that run every frame (web request polling, script ticks). Returns an id.
  // Idle hooks run only between frames, while Run() or IdleUntil() waits, once per Wake();
  // after them, the tasks whose WaitFrameOrBetween condition holds resume.
  enum class HookPhase { PreTasks, PostUpdate, Idle };
  int AddFrameHook(HookPhase phase, std::function<void()> hook);
  void RemoveFrameHook(int id);
  // Runs `fn` on the main thread at the next frame. Any thread.
  void Post(std::function<void()> fn);
  // Asks the main thread to run the idle hooks as soon as it waits between frames. Any thread.
  static void Wake();
  // Waits until the clock reaches `clockTime` (seconds of clock(), as frame times are) or a
  // quit is requested, running the idle hooks whenever Wake() is called. Run() paces its
  // frames with it; hosts with a frame loop of their own call it between their Step()s.
  void IdleUntil(double clockTime);
  // Main-thread time spent in idle hooks since the engine started (seconds).
  double idleHookSeconds() const { return idleHookSeconds_; }
  const Clock& clock() const { return *clock_; }

  // Time (seconds).
  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  double deltaTime() const { return deltaTime_; }
  double unscaledDeltaTime() const { return unscaledDeltaTime_; }
  double fixedDeltaTime() const { return config_.fixedDeltaTime; }
  double realtimeSinceStartup() const;
  int64_t frameCount() const { return frameCount_; }
  double timeScale() const { return timeScale_; }
  void SetTimeScale(double scale);
  int targetFrameRate() const { return config_.targetFrameRate; }
  void SetTargetFrameRate(int fps) { config_.targetFrameRate = fps; }
  bool inFixedStep() const { return inFixedStep_; }

  const EngineConfig& config() const { return config_; }
  EngineConfig& mutableConfig() { return config_; }
  TaskScheduler& tasks() { return *tasks_; }
  const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }

 private:
  friend class SceneObject;
  friend class Component;
  void RegisterComponent(Component* c);
  void ScheduleDestroy(SceneObject* obj);
  void ScheduleDestroy(Component* c);
  void DestroyObjectNow(SceneObject* obj);
  void DestroyComponentNow(Component* c);
  void ProcessDestroyQueue();
  void Unlist(Component* c);
  void CompactLists();
  void RunStarts();
  void Dispatch(uint32_t callback);
  void DeliverSignals();
  void RunHooks(HookPhase phase);
  std::unique_ptr<SceneObject> DetachRoot(SceneObject* obj);

  EngineConfig config_;
  RealClock ownClock_;
  Clock* clock_;
  double startClock_ = 0;
  double lastClock_ = 0;
  double time_ = 0, unscaledTime_ = 0, deltaTime_ = 0, unscaledDeltaTime_ = 0;
  double fixedTime_ = 0;
  double timeScale_ = 1.0;
  int64_t frameCount_ = 0;
  bool inFixedStep_ = false;
  bool inFrame_ = false;
  bool focused_ = true;

  std::vector<std::unique_ptr<SceneObject>> roots_;
  // Per-callback dispatch lists (tombstoned with null, compacted after each frame).
  std::vector<Component*> updateList_, lateList_, fixedList_, signalList_, startList_;
  bool listsDirty_ = false;
  std::vector<Component*>* startPending_ = nullptr;  // Start calls in progress
  std::vector<ObjectHandle> pendingDestroy_;
  std::unique_ptr<TaskScheduler> tasks_;

  struct Hook { int id; HookPhase phase; std::function<void()> fn; };
  std::vector<Hook> hooks_;
  int nextHookId_ = 1;
  double idleHookSeconds_ = 0;

  std::atomic<bool> quitRequested_{false};
  std::atomic<int> exitCode_{0};
  std::mutex signalMutex_;
  std::vector<std::pair<int, bool>> signals_;  // 0 focus, 1 pause
  std::vector<std::function<void()>> posted_;
};

}  // namespace shell
