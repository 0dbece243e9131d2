// The launcher's soft restart against lumora-devserver on loopback: the tear-down in its
// order, time standing still until the new UI stage exists, the check again 0.2 s after time
// resumes, tasks hosted on the launcher stopped, and scripts that ask for it.
#include <gtest/gtest.h>

#include "engine/LuaModule.h"
#include "game/KSGame.h"
#include "game/LuaBehaviour.h"
#include "launcher/Main.h"
#include "platform/lua/LuaEnv.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Services.h"
#include "platform/ui/UiRoot.h"
#include "tests/launcher/LauncherFixture.h"

namespace shell {
namespace {

using test::Files;
using test::LauncherWorld;
using test::Logged;

const std::string v1 = "1.0.1009008000";
const Files kPackage = {{"a.txt", "alpha"}};

// A task hosted on the launcher that never ends by itself; `stopped` turns true once its frame
// is destroyed (the task stopped).
Task Forever(bool* stopped) {
  struct Flag {
    bool* stopped;
    ~Flag() { *stopped = true; }
  } flag{stopped};
  for (;;) co_await WaitFrame();
}

TEST(SoftRestart, TearsDownStopsTheLauncherTasksAndChecksAgain) {
  LauncherWorld world(v1, kPackage);
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame());
  Engine& engine = *Engine::Current();
  Main* main = Main::Instance;
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(Main::Restarted());
  ASSERT_EQ(world.server().Count("/auth/checkupdate"), 1);
  bool stopped = false;
  main->StartTask(Forever(&stopped));
  // A script component on the launcher's object, whose last call sees the time scale.
  lua::LuaEnv& env = *LuaModule::Instance().luaEnv();
  env.DoString(R"(
    package.preload['Test/Last'] = function()
      return { New = function() return { OnDestroy = function() Util.SetPlayerData('scale', tostring(Time.timeScale)) end } end }
    end)");
  LuaBehaviour::AddLuaComponent(world.rootObject(), "Test/Last");
  const Ref<KSGame> firstRoot = KSGame::Instance();

  // The UI stage comes back through the session's owner: time must still stand then.
  Services owner;
  double scaleAtNewStage = -1;
  owner.Add("ui stage", [&] {
    scaleAtNewStage = engine.timeScale();
    UiRoot::Instance();
  }, [] { UiRoot::DisposeInstance(); });

  test::LogCapture log;
  main->Restart();
  EXPECT_TRUE(firstRoot) << "nothing is torn down inside the caller";
  EXPECT_FALSE(Main::Restarted());
  ASSERT_TRUE(world.RunUntil([&] { return Main::Restarted(); }, 5));
  const double resumedAt = engine.time();
  EXPECT_TRUE(stopped) << "the launcher's tasks stop";
  EXPECT_FALSE(firstRoot) << "the game root is gone";
  EXPECT_TRUE(main->isRestart);
  EXPECT_EQ(Util::GetPlayerData("scale"), "0.0") << "the tear-down runs with time standing still";
  EXPECT_EQ(scaleAtNewStage, 0.0) << "until the new stage exists";
  EXPECT_EQ(engine.timeScale(), 1.0);
  EXPECT_TRUE(Logged(log, "doStartGame    ==========================="));
  EXPECT_TRUE(Logged(log, "进入重启环节"));
  EXPECT_EQ(LuaModule::Instance().luaEnv()->Global().Get<lua::LuaValue>("package").As<lua::LuaTable>()
                .Get<lua::LuaValue>("preload").As<lua::LuaTable>().Get<lua::LuaValue>("Test/Last").Type(),
            LUA_TNIL)
      << "a fresh environment";

  // The check comes 0.2 s of game time after time resumed, from its beginning.
  double checkedAt = -1;
  ASSERT_TRUE(world.RunUntil([&] {
    if (checkedAt < 0 && !main->isRestart) checkedAt = engine.time();
    return checkedAt >= 0;
  }, 5));
  EXPECT_GE(checkedAt - resumedAt, 0.2);
  EXPECT_LT(checkedAt - resumedAt, 0.5);
  ASSERT_TRUE(world.RunUntilInGame());
  EXPECT_NE(KSGame::Instance(), nullptr) << "a fresh game root";
  EXPECT_EQ(world.server().Count("/auth/checkupdate"), 2);
  EXPECT_TRUE(Main::Restarted());
}

TEST(SoftRestart, ScriptsAskForItAndNeverTearDownTheirOwnFunction) {
  LauncherWorld world(v1, kPackage);
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame());
  lua::LuaEnv& env = *LuaModule::Instance().luaEnv();
  // Both operations run on a later frame: the calling function returns with its environment.
  env.DoString(R"(
    assert(Main.Restarted() == false)
    Main.Instance:Restart()
    assert(KSGame.Instance ~= nil and not Main.Restarted(), 'nothing torn down yet')
    Main.Instance:executeRestart()
    assert(KSGame.Instance ~= nil, 'not even by executeRestart'))");
  ASSERT_TRUE(world.RunUntil([] { return Main::Restarted(); }, 5));
  ASSERT_TRUE(world.RunUntilInGame());
  EXPECT_TRUE(LuaModule::Instance().luaEnv()->DoString("return Main.Restarted()")[0].As<bool>());
  // Called natively from inside a script (a bound function), the tear-down refuses.
  Main* main = Main::Instance;
  lua::LuaEnv& again = *LuaModule::Instance().luaEnv();
  again.Global().Set("nativeRestart", std::function<void()>([main] { main->executeRestart(); }));
  EXPECT_THROW(again.DoString("nativeRestart()"), lua::Error);
  EXPECT_NE(KSGame::Instance(), nullptr);
}

}  // namespace
}  // namespace shell
