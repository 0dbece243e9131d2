#include "game/KSGame.h"

#include "audio/GameAudio.h"
#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "engine/TaskHosts.h"
#include "game/GameFonts.h"
#include "platform/base/ScriptErrors.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/SpriteAtlasManager.h"
#include "platform/scene/SceneObject.h"
#include "resources/ResMgr.h"

namespace shell {

KSGame::KSGame()
    : fontDict{{"fonts/ARVO-REGULAR", "Arvo"}, {"fonts/ITCEDSCR", "Itcedscr"}, {"fonts/MyanmarText-Regular", "Thai"}} {}

KSGame::~KSGame() = default;

void KSGame::Awake() {
  instance_ = this;
  TaskHosts::SetGameRoot(this);
  SceneObject* root = sceneObject();
  while (root->parent()) root = root->parent();
  SceneObject::DontDestroyOnLoad(root);

  SpriteAtlasManager::SetAtlasRequested([](const std::string& atlasName, const SpriteAtlasManager::Answer& answer) {
    answer(ResMgr::Instance().GetAsset<SpriteAtlas>("atlas/" + atlasName, ""));
  });
  ResMgr::PreloadManifest();
  LuaModule::Instance().InitEnv();
  for (const auto& [path, alias] : fontDict) GameFonts::Register(path, alias);
  // The audio components come up with the game root, so "Init" can already play sounds.
  StartGameAudio();
  try {
    LuaModule::Instance().CallScript("Init");
  } catch (const std::exception& e) {
    // An error leaving the engine's creation callback would end the frame loop.
    Log::Error("Init failed: {0}", e.what());
    ScriptErrors::Report(std::string("Init failed: ") + e.what());
  }
  Log::Warning("重新初始化 init");
}

}  // namespace shell
