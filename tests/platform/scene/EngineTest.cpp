// Component lifecycle, frame loop and scene hierarchy.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/storage/Preferences.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

std::vector<std::string>* g_events = nullptr;

class Recorder : public Component {
 public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void FixedUpdate() override { Log("FixedUpdate"); }
  void Update() override {
    Log("Update");
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override { Log("LateUpdate"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }
  void OnApplicationFocus(bool f) override { Log(f ? "Focus:1" : "Focus:0"); }
  void OnApplicationPause(bool p) override { Log(p ? "Pause:1" : "Pause:0"); }
  std::function<void()> onUpdate;

 private:
  void Log(const char* what) {
    if (g_events) g_events->push_back(tag_ + "." + what);
  }
  std::string tag_;
};

class Counter : public Component {
 public:
  void Update() override { ++updates; }
  int updates = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events = &events; }
  void TearDown() override { g_events = nullptr; }
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;
  // One fixed step per frame: the frame time equals the fixed step.
  test::VirtualEngine ve{0.02};
};

TEST_F(EngineTest, LifecycleOrderAcrossObjectsAddedDuringAFrame) {
  SceneObject* first = SceneObject::Create("first");
  Recorder* a = first->AddComponent<Recorder>("A");
  EXPECT_EQ(Take(), (std::vector<std::string>{"A.Awake", "A.OnEnable"}));

  SceneObject* second = nullptr;
  a->onUpdate = [&] {
    a->onUpdate = nullptr;
    second = SceneObject::Create("second");
    second->AddComponent<Recorder>("B");
  };
  ve.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"A.Start", "A.FixedUpdate", "A.Update", "B.Awake", "B.OnEnable",
                                              "A.LateUpdate"}));
  ve.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"B.Start", "A.FixedUpdate", "B.FixedUpdate", "A.Update", "B.Update",
                                              "A.LateUpdate", "B.LateUpdate"}));

  // Deferred destruction: the frame completes, then OnDisable and OnDestroy run.
  a->onUpdate = [&] { SceneObject::Destroy(second); };
  ve.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"A.FixedUpdate", "B.FixedUpdate", "A.Update", "B.Update",
                                              "A.LateUpdate", "B.LateUpdate", "B.OnDisable", "B.OnDestroy"}));
  a->onUpdate = nullptr;
  ve.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"A.FixedUpdate", "A.Update", "A.LateUpdate"}));
}

TEST_F(EngineTest, DestroyedObjectsReadAsNull) {
  const size_t baseline = Object::LiveCount();
  SceneObject* parent = SceneObject::Create("parent");
  SceneObject* child = SceneObject::Create("child");
  child->SetParent(parent);
  Ref<SceneObject> parentRef(parent), childRef(child);
  Ref<Counter> counter(child->AddComponent<Counter>());

  SceneObject::Destroy(parent);
  EXPECT_TRUE(parentRef && childRef && counter) << "deferred until the end of the frame";
  ve.Step();
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(counter);
  EXPECT_EQ(Object::LiveCount(), baseline);

  SceneObject* now = SceneObject::Create("now");
  Ref<SceneObject> nowRef(now);
  Recorder* r = now->AddComponent<Recorder>("N");
  Take();
  SceneObject::DestroyImmediate(r);
  EXPECT_EQ(Take(), (std::vector<std::string>{"N.OnDisable", "N.OnDestroy"}));
  EXPECT_EQ(now->GetComponent<Recorder>(), nullptr);
  SceneObject::DestroyImmediate(now);
  EXPECT_FALSE(nowRef);
  EXPECT_EQ(Object::LiveCount(), baseline);
}

TEST_F(EngineTest, InactiveObjectsSkipCallbacksAndWakeOnActivation) {
  SceneObject* root = SceneObject::Create("root");
  SceneObject* child = SceneObject::Create("child");
  child->SetParent(root);
  root->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  child->AddComponent<Recorder>("C");
  ve.Step();
  EXPECT_TRUE(Take().empty()) << "no Awake or frame callbacks while inactive";
  root->SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
  ve.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"C.Start", "C.FixedUpdate", "C.Update", "C.LateUpdate"}));
  root->SetActive(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"C.OnDisable"}));
}

TEST_F(EngineTest, DisabledComponentGetsNoUpdateAndStartsWhenEnabled) {
  SceneObject* o = SceneObject::Create("o");
  Counter* c = o->AddComponent<Counter>();
  c->SetEnabled(false);
  ve.Step(3);
  EXPECT_EQ(c->updates, 0);
  c->SetEnabled(true);
  ve.Step(2);
  EXPECT_EQ(c->updates, 2);
}

TEST_F(EngineTest, FixedStepsFollowScaledTime) {
  SceneObject* o = SceneObject::Create("o");
  o->AddComponent<Recorder>("F");
  ve.SetFrameTime(0.1);
  Take();
  ve.Step();
  auto ev = Take();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "F.FixedUpdate"), 5);
  ve.engine().SetTimeScale(0);
  ve.Step();
  ev = Take();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "F.FixedUpdate"), 0);
  EXPECT_EQ(Time::deltaTime(), 0.0f);
  EXPECT_NEAR(Time::unscaledDeltaTime(), 0.1f, 1e-6);
  EXPECT_EQ(Time::frameCount(), 2);
}

TEST_F(EngineTest, FocusAndPauseSignalsArriveOnTheNextFrame) {
  SceneObject::Create("o")->AddComponent<Recorder>("S");
  ve.Step();
  Take();
  ve.engine().SetPause(true);
  ve.engine().SetFocus(false);
  EXPECT_TRUE(Take().empty());
  ve.Step();
  auto ev = Take();
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0], "S.Pause:1");
  EXPECT_EQ(ev[1], "S.Focus:0");
  EXPECT_FALSE(ve.engine().IsFocused());
}

TEST_F(EngineTest, HierarchyPathsAndWorldTransforms) {
  SceneObject* a = SceneObject::Create("a");
  SceneObject* b = SceneObject::Create("b");
  SceneObject* c = SceneObject::Create("c");
  b->SetParent(a);
  c->SetParent(b);
  EXPECT_EQ(a->Find("b/c"), c);
  EXPECT_EQ(a->Find("b/x"), nullptr);
  EXPECT_EQ(SceneObject::FindInScene("a/b/c"), c);
  EXPECT_THROW(a->SetParent(c), std::invalid_argument);

  a->transform()->SetLocalPosition({10, 0, 0});
  a->transform()->SetLocalEulerAngles({0, 90, 0});
  b->transform()->SetLocalPosition({0, 0, 5});
  Vector3 p = b->transform()->position();
  EXPECT_NEAR(p.x, 15, 1e-4);
  EXPECT_NEAR(p.z, 0, 1e-4);

  // Reparenting keeps the world position by default.
  b->SetParent(nullptr);
  Vector3 q = b->transform()->position();
  EXPECT_NEAR(q.x, 15, 1e-4);
  EXPECT_NEAR(q.z, 0, 1e-4);
  EXPECT_EQ(SceneObject::FindInScene("b/c"), c);
}

TEST(MathTest, EulerAnglesRoundTrip) {
  const Vector3 cases[] = {{30, 45, 60}, {0, 90, 0}, {10, 200, 350}, {80, 0, 15}, {0, 0, 0}};
  for (Vector3 e : cases) {
    Quaternion q = Quaternion::Euler(e);
    Vector3 back = q.EulerAngles();
    EXPECT_TRUE(Quaternion::Euler(back).ApproxEquals(q)) << e.x << "," << e.y << "," << e.z;
    EXPECT_NEAR(back.x, e.x, 1e-2);
    EXPECT_NEAR(back.y, e.y, 1e-2);
    EXPECT_NEAR(back.z, e.z, 1e-2);
  }
  // Rotation order: Z first, then X, then Y.
  Vector3 v = Quaternion::Euler(90, 90, 0) * Vector3{0, 0, 1};
  EXPECT_NEAR(v.y, -1, 1e-5);
}

TEST_F(EngineTest, LoadSceneKeepsSurvivors) {
  SceneObject* keep = SceneObject::Create("keep");
  SceneObject::DontDestroyOnLoad(keep);
  Ref<SceneObject> gone(SceneObject::Create("gone"));
  ve.engine().LoadScene();
  EXPECT_FALSE(gone);
  EXPECT_EQ(SceneObject::FindInScene("keep"), keep);
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// The frame loop flushes preferences: a value set is on disk within a second of frames.
TEST(EnginePreferencesTest, ValuesReachDiskWithinASecondOfFrames) {
  test::TempDir dir;
  auto file = dir.path() / "prefs.db";
  ASSERT_TRUE(Preferences::Open(file));
  {
    test::VirtualEngine ve(1.0 / 35);
    ve.Step();
    Preferences::SetString("k", "v");
    ve.Step(35);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'k'", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "v");
    sqlite3_finalize(q);
    sqlite3_close(db);
  }
  Preferences::Close();
}

// A service thread's Wake() has the idle hooks run in the wait between two frames, on the
// main thread; frames themselves never run them, and without a wake the wait runs none.
TEST(EngineIdleTest, WakeRunsIdleHooksBetweenFramesOnTheMainThread) {
  EngineConfig config;
  config.targetFrameRate = 4;  // 250 ms between frames
  Engine engine(config);
  std::vector<int64_t> idleAt;
  std::thread::id idleThread;
  engine.AddFrameHook(Engine::HookPhase::Idle, [&] {
    idleAt.push_back(engine.frameCount());
    idleThread = std::this_thread::get_id();
  });
  engine.IdleUntil(engine.clock().Now() + 0.01);  // a wake left by an earlier engine
  idleAt.clear();

  std::thread waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Engine::Wake();
  });
  engine.Run({.maxFrames = 2});
  waker.join();
  EXPECT_EQ(idleAt, std::vector<int64_t>{1});
  EXPECT_EQ(idleThread, std::this_thread::get_id());

  engine.Step();
  engine.IdleUntil(engine.clock().Now() + 0.05);
  EXPECT_EQ(idleAt.size(), 1u);

  // A quit request ends the wait long before its time.
  engine.RequestQuit(0);
  const auto t0 = std::chrono::steady_clock::now();
  engine.IdleUntil(engine.clock().Now() + 30);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

}  // namespace
}  // namespace shell
