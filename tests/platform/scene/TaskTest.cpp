// Resumable tasks and delayed calls under the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

class Host : public Component {};

// Flags its destruction, so tests can see that a stopped task's frame is gone.
struct Sentinel {
  bool* destroyed;
  ~Sentinel() { *destroyed = true; }
};

class TaskTest : public ::testing::Test {
 protected:
  test::VirtualEngine ve{0.25};  // exact in binary: 4 frames per second
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
  std::vector<std::string> log;
};

Task FrameWaits(std::vector<std::string>& log) {
  log.push_back("start");
  co_await WaitFrame();
  log.push_back("frame");
  co_await WaitFrame();
  log.push_back("frame2");
}

TEST_F(TaskTest, RunsAtOnceUpToTheFirstWaitThenOncePerFrame) {
  host->StartTask(FrameWaits(log));
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));
  ve.Step();
  EXPECT_EQ(log.back(), "frame");
  ve.Step();
  EXPECT_EQ(log.back(), "frame2");
  EXPECT_EQ(ve.engine().tasks().TaskCount(), 0u);
}

Task Timed(std::vector<std::string>& log, Engine& e) {
  co_await WaitSeconds(1.0);
  log.push_back("scaled@" + std::to_string(e.frameCount()));
}
Task RealTimed(std::vector<std::string>& log, Engine& e) {
  co_await WaitRealSeconds(1.0);
  log.push_back("real@" + std::to_string(e.frameCount()));
}

TEST_F(TaskTest, TimeScaleZeroFreezesScaledWaitsButNotRealOnes) {
  host->StartTask(Timed(log, ve.engine()));
  host->StartTask(RealTimed(log, ve.engine()));
  ve.Step(2);
  ve.engine().SetTimeScale(0);
  ve.Step(6);
  EXPECT_EQ(log, (std::vector<std::string>{"real@4"}));
  ve.engine().SetTimeScale(1);
  ve.Step(1);
  EXPECT_EQ(log.size(), 1u);
  ve.Step(1);
  EXPECT_EQ(log.back(), "scaled@10");  // 2 + 2 scaled frames of 0.25 s after the freeze
}

Task EndOfFrame(std::vector<std::string>& log) {
  co_await WaitEndOfFrame();
  log.push_back("end");
}
class LateLogger : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  void LateUpdate() override { log->push_back("late"); }
};

TEST_F(TaskTest, EndOfFrameRunsAfterLateUpdateOfTheSameFrame) {
  host->sceneObject()->AddComponent<LateLogger>()->log = &log;
  ve.Step();
  log.clear();
  host->StartTask(EndOfFrame(log));  // started between frames: next frame's end
  ve.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"late", "end"}));
}

Task UntilFlag(std::vector<std::string>& log, const bool& flag) {
  co_await WaitUntil([&] { return flag; });
  log.push_back("until");
}

TEST_F(TaskTest, WaitUntilChecksEachFrame) {
  bool flag = false;
  host->StartTask(UntilFlag(log, flag));
  ve.Step(3);
  EXPECT_TRUE(log.empty());
  flag = true;
  ve.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"until"}));
}

Task Child(std::vector<std::string>& log, bool* destroyed) {
  Sentinel s{destroyed};
  log.push_back("child-start");
  co_await WaitSeconds(0.5);
  log.push_back("child-end");
}
Task Parent(std::vector<std::string>& log, bool* parentGone, bool* childGone) {
  Sentinel s{parentGone};
  log.push_back("parent-start");
  co_await Child(log, childGone);
  log.push_back("parent-end");
}

TEST_F(TaskTest, NestedTaskRunsToItsEndBeforeTheParentContinues) {
  bool pg = false, cg = false;
  host->StartTask(Parent(log, &pg, &cg));
  EXPECT_EQ(log, (std::vector<std::string>{"parent-start", "child-start"}));
  ve.Step(2);
  EXPECT_EQ(log, (std::vector<std::string>{"parent-start", "child-start", "child-end", "parent-end"}));
  EXPECT_TRUE(pg && cg);
}

TEST_F(TaskTest, StoppingAHostDestroysTasksMidWaitAndRunsNoMore) {
  bool pg = false, cg = false;
  host->StartTask(Parent(log, &pg, &cg));
  host->StartTask(FrameWaits(log));
  ve.Step(1);
  host->StopAllTasks();
  EXPECT_TRUE(pg) << "parent frame destroyed";
  EXPECT_TRUE(cg) << "awaited child frame destroyed too";
  size_t before = log.size();
  ve.Step(10);
  EXPECT_EQ(log.size(), before);
  EXPECT_EQ(ve.engine().tasks().TaskCount(), 0u);
}

TEST_F(TaskTest, DestroyingTheHostStopsItsTasks) {
  bool pg = false, cg = false;
  host->StartTask(Parent(log, &pg, &cg));
  SceneObject::Destroy(host->sceneObject());
  ve.Step();
  EXPECT_TRUE(pg && cg);
  EXPECT_EQ(std::count(log.begin(), log.end(), "child-end"), 0);
}

Task UntilWith(std::vector<std::string>& log, std::function<bool()> predicate, bool* destroyed) {
  Sentinel s{destroyed};
  co_await WaitUntil(std::move(predicate));
  log.push_back("resumed");
}

TEST_F(TaskTest, APredicateDestroyingItsHostOrThrowingEndsTheTaskAfterItReturns) {
  // The predicate's captures must outlive its own call: `probe` is read after the destroy.
  auto probe = std::make_shared<int>(7);
  bool gone = false;
  host->StartTask(UntilWith(
      log,
      [this, probe] {
        SceneObject::DestroyImmediate(host->sceneObject());
        log.push_back("probe " + std::to_string(*probe));
        return true;
      },
      &gone));
  probe.reset();
  ve.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"probe 7"})) << "the task does not resume on a destroyed host";
  EXPECT_TRUE(gone);
  EXPECT_EQ(ve.engine().tasks().TaskCount(), 0u);

  Host* other = SceneObject::Create("other")->AddComponent<Host>();
  bool gone2 = false;
  TaskHandle h = other->StartTask(UntilWith(log, [] () -> bool { throw std::runtime_error("bad predicate"); }, &gone2));
  ve.Step();
  EXPECT_FALSE(ve.engine().tasks().IsRunning(h)) << "a throwing predicate ends its task, not the frame";
  EXPECT_TRUE(gone2);
}

Task Named(std::vector<std::string>& log, std::string name) {
  for (int i = 0; i < 2; ++i) {
    co_await WaitFrame();
    log.push_back(name);
  }
}

TEST_F(TaskTest, ResumeOrderIsStartOrder) {
  for (const char* n : {"a", "b", "c"}) host->StartTask(Named(log, n));
  ve.Step(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
}

Task StopsItself(Host* h, std::vector<std::string>& log) {
  co_await WaitFrame();
  h->StopAllTasks();
  log.push_back("after-stop-call");  // runs up to the next wait, then the task is gone
  co_await WaitFrame();
  log.push_back("never");
}

TEST_F(TaskTest, ATaskStoppingItselfEndsAtItsNextWait) {
  host->StartTask(StopsItself(host, log));
  ve.Step(3);
  EXPECT_EQ(log, (std::vector<std::string>{"after-stop-call"}));
}

Task Throws() {
  co_await WaitFrame();
  throw std::runtime_error("boom");
}
Task CatchesChild(std::vector<std::string>& log) {
  try {
    co_await Throws();
  } catch (const std::exception& e) {
    log.push_back(e.what());
  }
}

TEST_F(TaskTest, ErrorsOfNestedTasksReachTheParent) {
  host->StartTask(CatchesChild(log));
  ve.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"boom"}));
  TaskHandle h = host->StartTask(Throws());
  ve.Step();  // an uncaught error ends the task (logged as an exception)
  EXPECT_FALSE(ve.engine().tasks().IsRunning(h));
}

TEST_F(TaskTest, DelayZeroTimerRunsOnALaterFrameNeverInsideTheCaller) {
  int calls = 0;
  host->Invoke([&] { ++calls; }, 0);
  EXPECT_EQ(calls, 0);
  ve.Step();
  EXPECT_EQ(calls, 1);
  ve.Step(3);
  EXPECT_EQ(calls, 1);

  TimerHandle t = host->Invoke([&] { ++calls; }, 0.6);
  ve.Step(2);
  EXPECT_EQ(calls, 1);
  ve.Step(1);
  EXPECT_EQ(calls, 2);
  host->CancelInvoke(t);  // already fired: harmless

  host->Invoke([&] { ++calls; }, 0.25);
  host->CancelAllInvokes();
  ve.Step(3);
  EXPECT_EQ(calls, 2);
}

TEST_F(TaskTest, InactiveHostsStartNothingAndDeactivationStopsTasks) {
  bool pg = false, cg = false;
  host->StartTask(Parent(log, &pg, &cg));
  host->sceneObject()->SetActive(false);
  EXPECT_TRUE(pg && cg);
  EXPECT_FALSE(host->StartTask(FrameWaits(log)));
}

Task SoonerWaits(std::vector<std::string>& log, Engine& e, const bool& ready) {
  const std::function<bool()> sooner = [&ready] { return ready; };
  co_await WaitFrameOrBetween(sooner);
  log.push_back("first@" + std::to_string(e.frameCount()));
  co_await WaitFrameOrBetween(sooner);
  log.push_back("second@" + std::to_string(e.frameCount()));
}

// A wake between frames resumes a task whose condition holds, once per wait and after the
// idle hooks (which updated what the condition reads); a false condition or no wake leaves
// it to the next frame, which resumes it whatever the condition says.
TEST_F(TaskTest, FrameOrBetweenResumesBetweenFramesOnlyWhenWokenAndReady) {
  Engine& e = ve.engine();
  bool ready = false, set = false;
  e.AddFrameHook(Engine::HookPhase::Idle, [&] { ready = set; });
  auto between = [&](bool wake) {
    if (wake) Engine::Wake();
    e.IdleUntil(e.clock().Now() + 0.01);
  };
  between(true);  // a wake left by an earlier engine
  host->StartTask(SoonerWaits(log, e, ready));
  between(true);
  EXPECT_TRUE(log.empty()) << "not ready";
  set = true;
  between(false);
  EXPECT_TRUE(log.empty()) << "no wake: the idle hooks and the waits were not run";
  between(true);
  EXPECT_EQ(log, (std::vector<std::string>{"first@0"}));
  between(true);
  EXPECT_EQ(log, (std::vector<std::string>{"first@0", "second@0"}));

  log.clear();
  set = false;
  host->StartTask(SoonerWaits(log, e, ready));
  between(true);
  ve.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"first@1"}));
}

Task DestroysHostBetweenFrames(Host* host, const bool& ready, bool& after) {
  const std::function<bool()> sooner = [&ready] { return ready; };
  co_await WaitFrameOrBetween(sooner);
  SceneObject::DestroyImmediate(host->sceneObject());
  co_await WaitFrameOrBetween(sooner);
  after = true;
}

Task StopsItselfInCondition(TaskHandle& self, Engine& e, bool& after) {
  const std::function<bool()> sooner = [&] {
    e.tasks().Stop(self);
    return true;
  };
  co_await WaitFrameOrBetween(sooner);
  after = true;
}

// Code run between frames that destroys its own host, or a condition that stops its own
// task, ends the task: it never runs on, between frames or in the next frame.
TEST_F(TaskTest, FrameOrBetweenTaskThatEndsItselfBetweenFrames) {
  Engine& e = ve.engine();
  bool ready = true, afterDestroy = false, afterStop = false;
  host->StartTask(DestroysHostBetweenFrames(host, ready, afterDestroy));
  Host* other = SceneObject::Create("other")->AddComponent<Host>();
  TaskHandle self;
  self = other->StartTask(StopsItselfInCondition(self, e, afterStop));
  for (int i = 0; i < 3; ++i) {
    Engine::Wake();
    e.IdleUntil(e.clock().Now() + 0.01);
    ve.Step();
  }
  EXPECT_FALSE(afterDestroy);
  EXPECT_FALSE(afterStop);
  EXPECT_EQ(e.tasks().TaskCount(), 0u);
}

}  // namespace
}  // namespace shell
