// The launcher's soft restart against lumora-devserver on loopback: the tear-down in its
// order, time standing still until the new UI stage exists, the check again 0.2 s after time
// resumes, tasks hosted on the launcher stopped, and scripts that ask for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "engine/LuaModule.h"
#include "game/KSGame.h"
#include "game/LuaBehaviour.h"
#include "launcher/Main.h"
#include "platform/lua/LuaEnv.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Services.h"
#include "platform/ui/UiRoot.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/PackTool.h"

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
  owner.Add(
      "ui stage",
      [&] {
        scaleAtNewStage = engine.timeScale();
        UiRoot::Instance();
      },
      [] { UiRoot::DisposeInstance(); });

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
  EXPECT_EQ(LuaModule::Instance()
                .luaEnv()
                ->Global()
                .Get<lua::LuaValue>("package")
                .As<lua::LuaTable>()
                .Get<lua::LuaValue>("preload")
                .As<lua::LuaTable>()
                .Get<lua::LuaValue>("Test/Last")
                .Type(),
            LUA_TNIL)
      << "a fresh environment";

  // The check comes 0.2 s of game time after time resumed, from its beginning.
  double checkedAt = -1;
  ASSERT_TRUE(world.RunUntil(
      [&] {
        if (checkedAt < 0 && !main->isRestart) checkedAt = engine.time();
        return checkedAt >= 0;
      },
      5));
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

// A restart while the check still shows the loading screen (the gate does not answer):
// the screen goes with the stage and comes back with the new check, its package added again.
TEST(SoftRestart, ARestartDuringTheCheckShowsTheLoadingScreenAgain) {
  LauncherWorld world(v1, kPackage);
  // The loading screen's UI package, among the built-in resources as the packer lays them out.
  test::TempDir packed;
  const test::PackResult pack =
      test::RunPack("'" + std::string(LUMORA_SOURCE_DIR) + "/sample' --app '" + (packed.path() / "app").string() + "'");
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::filesystem::copy(packed.path() / "app/builtin", world.app() / "builtin", std::filesystem::copy_options::recursive);
  world.server().Fault("gate-down", 1000);
  world.Launch();
  auto shown = [] { return UiRoot::Exists() && UiRoot::Instance().GetChild("HotUpdate") != nullptr; };
  ASSERT_TRUE(world.RunUntil([&] { return shown() && world.server().Count("/auth/checkupdate") >= 1; }, 10));
  const Ref<UiObject> first(UiRoot::Instance().GetChild("HotUpdate"));
  Main::Instance->Restart();
  ASSERT_TRUE(world.RunUntil([] { return Main::Restarted() && !Main::Instance->isRestart; }, 5));
  EXPECT_FALSE(first) << "the first screen went with the stage";
  EXPECT_TRUE(shown()) << "the new check shows it again";
}

// The shell asked to quit (SIGTERM) between the tear-down and the new check: it ends with
// status 0, the preference the game saved before the restart is in the store, and the log
// file holds the restart's lines and the shell's last one.
TEST(SoftRestart, QuittingBetweenTearDownAndTheNewCheckEndsCleanly) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const fs::path src = dir.path() / "src", app = dir.path() / "app", doc = dir.path() / "doc";
  fs::copy(std::string(LUMORA_SOURCE_DIR) + "/sample", src, fs::copy_options::recursive);
  // A game whose first entry saves a preference, writes its log to the file and restarts.
  test::WriteFile(src / "lua/main/Init.lua", R"(
if KSGame and KSGame.Instance and not Main.Restarted() then
  Log.IsLogFile = true
  Util.SetPlayerData('restart.saved', 'before the restart')
  Main.Instance:Restart()
end
return {}
)");
  const test::PackResult pack = test::RunPack("'" + src.string() + "' --app '" + app.string() + "' --server '" +
                                              (dir.path() / "content").string() + "'");
  ASSERT_EQ(pack.status, 0) << pack.output;
  test::WriteText(dir.path() / "release.txt",
                  "update_type = 0\ntarget = " + test::ReadText(app / "version.txt") + "\n");
  test::DevServer gate(dir.path() / "release.txt", dir.path() / "content");
  std::string config = test::ReadText(app / "config.json");
  config = std::regex_replace(config, std::regex("http://127\\.0\\.0\\.1:[0-9]+"), gate.Url());
  test::WriteText(app / "config.json", config);

  const std::string shellExe = std::string(LUMORA_BINARY_DIR) + "/app/lumora-shell";
  const std::string out = (dir.path() / "out.txt").string();
  std::vector<std::string> args{shellExe,      "run",  "--app",     app.string(), "--data",   doc.string(),
                                "--log-level", "Info", "--seconds", "60",         "--no-view"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, shellExe.c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // The check after the restart waits 0.2 s of game time: the signal lands in that wait.
  bool signalled = false;
  for (int i = 0; i < 6000 && !signalled; ++i) {
    if (test::ReadText(out).find("进入重启环节") != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string shown = test::ReadText(out);
  ASSERT_TRUE(signalled) << shown;
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_EQ(gate.Count("/auth/checkupdate"), 1) << "the new check never started";

  // The store and the log file as they were left.
  const fs::path probe = dir.path() / "probe.lua";
  test::WriteFile(probe, "print(Util.GetPlayerData('restart.saved')) Application.Quit(0)");
  std::FILE* p = ::popen(
      ("'" + shellExe + "' lua --fast --data '" + doc.string() + "' '" + probe.string() + "' 2>/dev/null").c_str(),
      "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, p) != nullptr;
  ::pclose(p);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(line), "before the restart\n");
  std::string logText;
  for (const auto& e : fs::directory_iterator(doc / "logs")) logText += test::ReadText(e.path());
  EXPECT_NE(logText.find("进入重启环节"), std::string::npos) << logText;
  EXPECT_NE(logText.find("lumora-shell stopped after"), std::string::npos) << "the last line reached the file";
}

}  // namespace
}  // namespace shell
