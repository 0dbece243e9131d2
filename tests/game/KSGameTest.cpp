// The game root's start sequence and the module host, on a real engine and Lua environment.
#include "game/KSGame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/AudioManager.h"
#include "engine/Log.h"
#include "game/AppEngine.h"
#include "game/GameFonts.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/SpriteAtlasManager.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/UiRoot.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "tests/game/GameFixture.h"

namespace shell {
namespace {

const char* kInit = R"(
inits = (inits or 0) + 1
return { started = true }
)";

TEST(KSGameTest, StartsTheGameAndAGameRootMadeAgainRunsInitAgain) {
  test::GameFixture game(std::map<std::string, std::string>{{"Init.lua", kInit}});
  LuaModule::Instance().Shutdown();  // the game root creates the environment
  GameFonts::ClearRegistrations();
  test::LogCapture log;
  SceneObject* root = SceneObject::Create("Main");
  KSGame* first = root->AddComponent<KSGame>();
  EXPECT_EQ(KSGame::Instance(), first);
  EXPECT_EQ(TaskHosts::GameRoot(), first);
  EXPECT_TRUE(root->survivesSceneChange());
  ASSERT_NE(LuaModule::Instance().luaEnv(), nullptr);
  EXPECT_NE(ResMgr::manifest(), nullptr);
  EXPECT_EQ(game.Eval("return inits").As<int>(), 1);
  EXPECT_EQ(log.Matching("重新初始化 init").size(), 1u);
  const auto& fonts = GameFonts::Registrations();
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0].path + "=" + fonts[0].alias, "fonts/ARVO-REGULAR=Arvo");
  EXPECT_EQ(fonts[1].path + "=" + fonts[1].alias, "fonts/ITCEDSCR=Itcedscr");
  EXPECT_EQ(fonts[2].path + "=" + fonts[2].alias, "fonts/MyanmarText-Regular=Thai");
  // The audio components came up with the game root.
  EXPECT_NE(AudioManager::getInstance(), nullptr);
  // The aliases reach the UI framework's font manager (the fixture has no such fonts, so
  // text naming them draws with the default font).
  const std::vector<std::string> names = FontManager::Names();
  for (const char* alias : {"Arvo", "Itcedscr", "Thai"})
    EXPECT_NE(std::find(names.begin(), names.end(), alias), names.end()) << alias;

  // Atlas requests are answered from "atlas/<name>", with null for an unknown one.
  SpriteAtlas* answered = nullptr;
  int answers = 0;
  SpriteAtlasManager::RequestAtlas("ui_common", [&](SpriteAtlas* a) { answered = a, ++answers; });
  ASSERT_NE(answered, nullptr);
  EXPECT_TRUE(answered->HasSprite("btn"));
  SpriteAtlasManager::RequestAtlas("nothing", [&](SpriteAtlas* a) { answered = a, ++answers; });
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(answered, nullptr);

  // The launcher's restart: the root goes, the environment is recreated, a new root comes.
  SceneObject::DestroyImmediate(first);
  EXPECT_EQ(KSGame::Instance(), nullptr);
  LuaModule::ReCreate();
  root->AddComponent<KSGame>();
  EXPECT_EQ(game.Eval("return inits").As<int>(), 1);  // the new environment ran Init once
  EXPECT_EQ(GameFonts::Registrations().size(), 6u);
  EXPECT_EQ(log.Matching("重新初始化 init").size(), 2u);
  SpriteAtlasManager::SetAtlasRequested(nullptr);
}

TEST(KSGameTest, AnInitErrorIsLoggedAndTheRootStays) {
  test::GameFixture game(std::map<std::string, std::string>{{"Init.lua", "error('broken init')"}});
  test::LogCapture log;
  KSGame* root = SceneObject::Create("Main")->AddComponent<KSGame>();
  EXPECT_EQ(KSGame::Instance(), root);
  EXPECT_EQ(log.Matching("broken init").size(), 1u);
  SpriteAtlasManager::SetAtlasRequested(nullptr);
}

// A module whose start-up takes `frames` frames and records its start and end.
struct StepModule : IModuleInitable {
  StepModule(std::vector<std::string>& log, std::string name, int frames, bool fail = false)
      : log_(log), name_(std::move(name)), frames_(frames), fail_(fail) {}
  Task Init() override {
    log_.push_back(name_ + "+");
    for (int i = 0; i < frames_; ++i) {
      co_await WaitFrame();
      progress_ = float(i + 1) / float(frames_);
    }
    if (fail_) throw std::runtime_error(name_ + " failed");
    log_.push_back(name_ + "-");
  }
  float InitProgress() const override { return progress_; }
  std::vector<std::string>& log_;
  std::string name_;
  int frames_;
  bool fail_;
  float progress_ = 0;
};

struct Entry : IAppEntry {
  explicit Entry(std::vector<std::string>& log) : log_(log) {}
  Task OnBeforeInit() override {
    log_.push_back("before");
    co_return;
  }
  Task OnGameStart() override {
    log_.push_back("start");
    co_return;
  }
  std::vector<std::string>& log_;
};

class AppEngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    AppEngine::EngineInstance = nullptr;
    AppEngine::RenderWatcher.reset();
  }
  test::GameFixture game_{{}};
};

TEST_F(AppEngineTest, ModulesStartOneAfterAnotherBetweenTheEntryTasks) {
  std::vector<std::string> log;
  StepModule a(log, "a", 2), b(log, "b", 1);
  Entry entry(log);
  std::vector<IModuleInitable*> modules{&a, &b};
  AppEngine* host = AppEngine::New(SceneObject::Create("app"), &entry, &modules);
  EXPECT_TRUE(log.empty());  // one frame first
  game_.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"before", "a+"}));
  game_.Step(3);
  EXPECT_EQ(log, (std::vector<std::string>{"before", "a+", "a-", "b+", "b-", "start"}));
  EXPECT_TRUE(host->IsInited);
  EXPECT_FLOAT_EQ(a.InitProgress(), 1.f);
}

TEST_F(AppEngineTest, EmptyHostWaitsOneFrameAndAFailingModuleStopsTheSequence) {
  std::vector<IModuleInitable*> none;
  AppEngine* empty = AppEngine::New(SceneObject::Create("e"), nullptr, &none);
  EXPECT_FALSE(empty->IsInited);
  game_.Step();
  EXPECT_TRUE(empty->IsInited);

  test::LogCapture capture;
  std::vector<std::string> log;
  StepModule bad(log, "bad", 1, true), after(log, "after", 0);
  std::vector<IModuleInitable*> modules{&bad, &after};
  AppEngine* host = AppEngine::New(SceneObject::Create("f"), nullptr, &modules);
  EXPECT_EQ(capture.Matching("Duplicated Instance Engine!!!").size(), 1u);
  EXPECT_EQ(AppEngine::EngineInstance, host);
  game_.Step(4);
  EXPECT_EQ(log, std::vector<std::string>{"bad+"});
  EXPECT_FALSE(host->IsInited);
}

TEST_F(AppEngineTest, AssertionsAndTheWriteProbe) {
  test::LogCapture log;
  std::vector<IModuleInitable*> none;
  EXPECT_THROW(AppEngine::New(nullptr, nullptr, &none), AssertError);
  EXPECT_THROW(AppEngine::New(SceneObject::Create("x"), nullptr, nullptr), AssertError);
  EXPECT_EQ(log.Matching("Assert Failed! ").size(), 2u);
  SceneObject::Create("y")->AddComponent<AppEngine>();  // not made through New
  EXPECT_TRUE(AppEngine::IsRootUser);                    // the document area is writable
  game_.Step();
  EXPECT_EQ(log.Matching("Assert Failed! AppEngine must be made").size(), 1u);
  // The probe leaves no file behind, and a missing directory fails it.
  auto files = [&] {
    auto it = std::filesystem::directory_iterator(game_.areas().doc());
    return std::distance(it, std::filesystem::directory_iterator());
  };
  const auto before = files();
  EXPECT_TRUE(AppEngine::ProbeWriteAccess());
  EXPECT_EQ(files(), before);
  Application::SetPaths(game_.areas().app(), game_.areas().root() / "missing");
  EXPECT_FALSE(AppEngine::ProbeWriteAccess());
  Application::SetPaths(game_.areas().app(), game_.areas().doc());
}

TEST_F(AppEngineTest, TheFpsOverlayExistsOnlyInDebugBuildsAndRecomputesEveryThirtyFrames) {
  std::vector<IModuleInitable*> none;
  game_.engine().engine().mutableConfig().debugBuild = false;
  AppEngine* quiet = AppEngine::New(SceneObject::Create("q"), nullptr, &none);
  game_.Step(3);
  EXPECT_FALSE(quiet->ShowFps);
  EXPECT_EQ(SceneObject::FindInScene("__FPSCanvas__"), nullptr);
  EXPECT_EQ(AppEngine::RenderWatcher, nullptr);
  SceneObject::DestroyImmediate(quiet);

  game_.engine().engine().mutableConfig().debugBuild = true;
  AppEngine::New(SceneObject::Create("d"), nullptr, &none);
  game_.Step();
  ASSERT_NE(AppEngine::RenderWatcher, nullptr);
  SceneObject* canvas = SceneObject::FindInScene("__FPSCanvas__");
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(canvas->GetComponent<Canvas>(), nullptr);
  EXPECT_EQ(canvas->GetComponent<Canvas>()->renderMode, RenderMode::ScreenSpaceOverlay);
  ASSERT_NE(canvas->Find("FPSText"), nullptr);
  auto* text = canvas->Find("FPSText")->GetComponent<CanvasText>();
  ASSERT_NE(text, nullptr);
  FpsWatcher& w = *AppEngine::RenderWatcher;
  EXPECT_EQ(w.CacheText.Get(), text);
  EXPECT_EQ(text->pivot, (Vector2{0, 1}));
  EXPECT_EQ(text->anchorMin, (Vector2{0, 1}));
  EXPECT_EQ(text->anchorMax, (Vector2{0, 1}));
  EXPECT_EQ(text->sizeDelta, (Vector2{300, 100}));
  EXPECT_EQ(text->transform()->localPosition(), (Vector3{}));
  EXPECT_EQ(text->font(), "Arial.ttf");
  EXPECT_EQ(w._cacheFPSStr, "FPS: 2");  // 32 fps smoothed from 0 with sensitivity 0.95
  EXPECT_TRUE(w._cacheMemoryStr.starts_with("Memory: ")) << w._cacheMemoryStr;
  EXPECT_EQ(text->text, w._cacheFPSStr + "\n" + w._cacheMemoryStr);
  // Drawn in the UI picture, in its top left 300 x 100 pixels.
  UiPicture pic = UiRenderer::Render(UiRoot::Instance());
  int inked = 0, outside = 0;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (pic.Pixel(x, y) != 0x000000ff) ++(x < 300 && y < 100 ? inked : outside);
  EXPECT_GT(inked, 50);
  EXPECT_EQ(outside, 0);
  UiRoot::DisposeInstance();
  const float first = w.Value;
  while (Time::frameCount() % 30 != 29) game_.Step();
  EXPECT_FLOAT_EQ(w.Value, first);  // not recomputed between multiples of 30
  game_.Step();
  EXPECT_GT(w.Value, first);
}

}  // namespace
}  // namespace shell
