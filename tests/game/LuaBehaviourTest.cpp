// Script components driven by a real engine and Lua environment, with their modules in the
// game's script bundle.
#include "game/LuaBehaviour.h"

#include <gtest/gtest.h>

#include "launcher/Main.h"
#include "platform/scene/Input.h"
#include "platform/scene/SceneObject.h"
#include "tests/game/GameFixture.h"

namespace shell {
namespace {

// Each callback appends "<name>" (with its flag) to the global list `calls`.
const char* kRecorder = R"(
local C = {}
C.__index = C
calls = calls or {}
news = (news or 0)
local function add(s) calls[#calls + 1] = s end
function C.New(component)
  news = news + 1
  return setmetatable({ component = component }, C)
end
function C:Awake(c) add("Awake:" .. tostring(c == self.component)) end
function C:Start() add("Start") end
function C:Update() add("Update") end
function C:LateUpdate() add("LateUpdate") end
function C:FixedUpdate() add("FixedUpdate") end
function C:OnApplicationFocus(f) add("Focus:" .. tostring(f)) end
function C:OnApplicationPause(p) add("Pause:" .. tostring(p)) end
function C:KeyEscape() add("Escape") end
function C:OnDestroy(c) add("OnDestroy:" .. tostring(c == self.component)) end
return C
)";

const char* kFailing = R"(
local C = {}
function C.New() return setmetatable({}, { __index = C }) end
function C:Update() failures = (failures or 0) + 1; error("update failed") end
return C
)";

const char* kPlain = "local C = {} function C.New() return {} end return C";

class LuaBehaviourTest : public ::testing::Test {
 protected:
  test::GameFixture game_{{{"Game/Recorder.lua", kRecorder}, {"Game/Failing.lua", kFailing}, {"Game/Plain.lua", kPlain}},
                          0.02};
  std::string Calls() {
    std::string out = game_.Eval("return table.concat(calls or {}, ',')").As<std::string>();
    game_.Eval("calls = {}");
    return out;
  }
};

TEST_F(LuaBehaviourTest, BindsOnceForwardsEveryCallbackAndSkipsWhileRestarting) {
  SceneObject* go = SceneObject::Create("unit");
  LuaBehaviour* a = LuaBehaviour::AddLuaComponent(go, "Game/Recorder");
  EXPECT_EQ(LuaBehaviour::AddLuaComponent(go, "Game/Recorder"), a);
  EXPECT_EQ(game_.Eval("return news").As<int>(), 1);
  EXPECT_EQ(LuaBehaviour::BehaviourList.at(go->Handle()).Get(), a);
  EXPECT_EQ(Calls(), "Awake:true");

  game_.Step();  // 0.02 s: one fixed step
  EXPECT_EQ(Calls(), "Start,FixedUpdate,Update,LateUpdate");

  Input::PressKey(KeyCode::Escape);
  game_.engine().engine().SetFocus(false);
  game_.engine().engine().SetPause(true);
  game_.Step();
  // The engine's focus callback, then the frame's poll reports the same change again.
  EXPECT_EQ(Calls(), "Focus:false,Pause:true,FixedUpdate,Update,Focus:false,Escape,LateUpdate");
  game_.Step();
  EXPECT_EQ(Calls(), "FixedUpdate,Update,LateUpdate");  // the key was down for one frame only

  // The launcher's restart flag holds every call (an inactive launcher: it never starts
  // its update check).
  SceneObject* launcher = SceneObject::Create("Main");
  launcher->SetActive(false);
  Main* main = launcher->AddComponent<Main>();
  Main::SetInstance(main);
  main->isRestart = true;
  const float timer = LuaBehaviour::currentTimer;
  game_.engine().engine().SetFocus(true);
  game_.engine().engine().SetPause(false);
  game_.Step(3);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(LuaBehaviour::currentTimer, timer);
  main->isRestart = false;
  game_.Step();
  EXPECT_EQ(Calls(), "FixedUpdate,Update,Focus:true,LateUpdate");

  SceneObject::DestroyImmediate(go);
  EXPECT_EQ(Calls(), "OnDestroy:true");
}

TEST_F(LuaBehaviourTest, AComponentAddedByTheEngineAloneCallsNothing) {
  SceneObject* go = SceneObject::Create("bare");
  LuaBehaviour* c = go->AddComponent<LuaBehaviour>();
  game_.Step(2);
  EXPECT_FALSE(c->cacheTable().Valid());
  EXPECT_EQ(game_.Eval("return news").Type(), LUA_TNIL);
  // A second module on the same object is a second component and becomes the list's entry.
  LuaBehaviour* rec = LuaBehaviour::AddLuaComponent(go, "Game/Recorder");
  LuaBehaviour* plain = LuaBehaviour::AddLuaComponent(go, "Game/Plain");
  EXPECT_NE(rec, plain);
  EXPECT_EQ(LuaBehaviour::BehaviourList.at(go->Handle()).Get(), plain);
}

TEST_F(LuaBehaviourTest, ALuaErrorIsLoggedAndTheComponentStays) {
  test::LogCapture log;
  SceneObject* go = SceneObject::Create("f");
  LuaBehaviour::AddLuaComponent(go, "Game/Failing");
  game_.Step(3);
  EXPECT_EQ(game_.Eval("return failures").As<int>(), 3);
  EXPECT_EQ(log.Matching("update failed").size(), 3u);
  EXPECT_THROW(LuaBehaviour::AddLuaComponent(go, "Game/Missing"), std::exception);
}

TEST_F(LuaBehaviourTest, SharedTimerAdvancesPerComponentAndEachRunsItsOwnReleasePass) {
  game_.engine().SetFrameTime(1.0);
  std::vector<LuaBehaviour*> comps;
  for (int i = 0; i < 3; ++i) comps.push_back(LuaBehaviour::AddLuaComponent(SceneObject::Create(), "Game/Plain"));
  auto& mgr = ResMgr::Instance();
  mgr.AddBundleReleaseMapByRelPath("prefabs");  // deadline: timer 0 + 20
  EXPECT_FLOAT_EQ(mgr.bundleReleaseMap.at("prefabs"), 20.f);
  game_.Step();  // 1 s frames cut to the maximum frame time
  const float dt = float(game_.engine().engine().deltaTime());
  EXPECT_FLOAT_EQ(LuaBehaviour::currentTimer, 3 * dt);
  game_.StepUntilTimer(20.5f);
  // Every component ran passes at its own interval: their last pass times differ.
  EXPECT_NE(comps[0]->lastGcTimer, comps[1]->lastGcTimer);
  EXPECT_NE(comps[1]->lastGcTimer, comps[2]->lastGcTimer);
  for (auto* c : comps) EXPECT_GT(c->lastGcTimer, 10.f);
  game_.StepUntilTimer(35.f);
  EXPECT_FALSE(mgr.bundleReleaseMap.contains("prefabs"));  // a pass after the deadline released it
}

TEST_F(LuaBehaviourTest, CreateRecordsByTemplateAndDisposeReleasesEveryTable) {
  SceneObject* hero = LuaBehaviour::Create("Prefabs/Hero.prefab", "Game/Recorder");
  ASSERT_NE(hero, nullptr);
  LuaBehaviour* b = LuaBehaviour::GetBehaviour("Prefabs/Hero.prefab");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->sceneObject(), hero);
  EXPECT_EQ(LuaBehaviour::GetBehaviour("nothing"), nullptr);
  const size_t before = shell::Object::LiveCount();
  EXPECT_THROW(LuaBehaviour::Create("Prefabs/Hero.prefab", "Game/Recorder"), std::invalid_argument);
  EXPECT_GT(shell::Object::LiveCount(), before);  // the second instance was made
  Calls();

  LuaBehaviour::DisposeLuaTable();
  EXPECT_TRUE(LuaBehaviour::BehaviourList.empty());
  EXPECT_EQ(LuaBehaviour::Behaviours.size(), 1u);
  EXPECT_EQ(LuaBehaviour::GetBehaviour("Prefabs/Hero.prefab"), nullptr);  // destroyed
  EXPECT_EQ(Calls(), "");  // no script runs while the environment is being replaced
  // Nothing native holds a function of the environment any more.
  EXPECT_TRUE(LuaModule::Instance().luaEnv()->HeldFunctions().empty());
}

}  // namespace
}  // namespace shell
