#pragma once
// A game's content for the game-root tests: an in-app area with a prefab bundle, an atlas
// and the script group "main" (modules given by each test), an engine on a virtual clock
// and a fresh Lua environment that finds the modules in the script bundle.
#include <map>
#include <optional>
#include <string>

#include "engine/LuaModule.h"
#include "engine/TaskHosts.h"
#include "engine/XLuaEvent.h"
#include "game/LuaBehaviour.h"
#include "game/ObjectManager.h"
#include "platform/assets/AssetData.h"
#include "platform/assets/ObjectTemplate.h"
#include "resources/ResMgr.h"
#include "tests/support/BundleFixture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceAreas.h"

namespace shell::test {

inline std::map<std::string, std::string> GameContent(BundleSet& set, const std::map<std::string, std::string>& modules) {
  set.Rules(R"([{"Dir": "LDt", "Strategy": "SingleFile", "MD5": true, "Depth": 1},
                {"Dir": "Prefabs", "Strategy": "LastDir"}, {"Dir": "Atlas", "Strategy": "SingleFile"}])");
  AssetBundleBuilder prefabs;
  TemplateNode hero;
  hero.name = "Hero";
  hero.children.emplace_back().name = "Arm";
  prefabs.Add("hero", AssetKind::ObjectTemplate, ObjectTemplate::Encode(hero));
  set.Bundle("prefabs", prefabs);
  AssetDataWriter texture;
  texture.U32(2);
  texture.U32(2);
  texture.U8(0);
  texture.Raw(std::vector<uint8_t>(3, 0));
  texture.Raw(std::vector<uint8_t>(16, 7));
  AssetDataWriter atlas;
  atlas.U32(1);
  atlas.String("btn");
  atlas.String("ui_common");
  atlas.Rectangle({0, 0, 2, 2});
  atlas.Vec2({0.5f, 0.5f});
  atlas.F32(100);
  AssetBundleBuilder atlasBundle;
  atlasBundle.Add("ui_common", AssetKind::Texture, texture.Take());
  atlasBundle.Add("ui_common", AssetKind::SpriteAtlas, atlas.Take());
  set.Bundle("atlas/ui_common", atlasBundle);
  if (!modules.empty()) set.ScriptGroup("main", modules);
  auto files = set.Files();
  files["version.txt"] = "1.0.0";
  files["stage"] = "Develop";
  return files;
}

class GameFixture {
 public:
  explicit GameFixture(const std::map<std::string, std::string>& modules, double frameTime = 1.0 / 32)
      : set_(5), areas_(PackageKind::Directory, GameContent(set_, modules)), engine_(frameTime) {
    ResetGameState();
    LuaModule::ReCreate();
  }
  ~GameFixture() {
    engine_.reset();
    ObjectManager::Instance().DestroyAll();
    LuaModule::Instance().Shutdown();
    ResetGameState();
    ResMgr::DisposeAll();
    LuaModule::mainThreadId = 0;
  }
  static void ResetGameState() {
    LuaBehaviour::Behaviours.clear();
    LuaBehaviour::BehaviourList.clear();
    LuaBehaviour::currentTimer = 0;
    TaskHosts::SetRestartQuery(nullptr);
    ResMgr::Instance().bundleReleaseMap.clear();
    ResMgr::Instance().bundleSelfReleaseMap.clear();
    XLuaEvent::Clear();
  }
  VirtualEngine& engine() { return *engine_; }
  void Step(int n = 1) { engine_->Step(n); }
  // Steps until the shared script-component timer reaches `t` (bounded).
  void StepUntilTimer(float t) {
    for (int i = 0; i < 100000 && LuaBehaviour::currentTimer < t; ++i) engine_->Step();
  }
  lua::LuaValue Eval(const std::string& code) {
    auto bytes = std::vector<uint8_t>(code.begin(), code.end());
    return LuaModule::Instance().ExecuteScript("test", bytes);
  }
  const Areas& areas() const { return areas_; }

 private:
  BundleSet set_;
  Areas areas_;
  std::optional<VirtualEngine> engine_;
};

}  // namespace shell::test
