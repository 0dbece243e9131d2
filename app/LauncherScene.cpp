/*
 * Builds the launcher's scene object and reports each time the game appears under it. The report
 * comes from a frame hook that looks for a KSGame component after every update, so the launcher
 * needs no callback of its own.
 */
#include "app/LauncherScene.h"

#include <memory>

#include "game/KSGame.h"
#include "launcher/Main.h"
#include "launcher/UpdateFlow.h"
#include "net/NetworkManager.h"
#include "platform/host/JavaBridge.h"
#include "resources/ResMgr.h"
#include "sdk/InitSdk.h"

namespace shell::app {

SceneObject* StartLauncherScene() {
  // The SDK bootstrap needs the Java host soon: its start overlaps the launcher's first
  // steps instead of delaying them.
  JavaBridge::StartInBackground();
  ResMgr::SetManifestFailureHooks(&UpdateFlow::CleanHotUpdateStatus, {});
  SceneObject* root = SceneObject::Create("Main");
  root->AddComponent<Lumora::InitSdk>();
  root->AddComponent<NetworkManager>();
  root->AddComponent<Main>();
  return root;
}

// The two counters are shared pointers because they must outlive this call and change inside a
// const lambda.
int WatchGameEntry(Engine& engine, SceneObject* root, std::function<void(int entry)> entered) {
  auto inGame = std::make_shared<bool>(false);
  auto entries = std::make_shared<int>(0);
  return engine.AddFrameHook(Engine::HookPhase::PostUpdate,
                             [root = Ref<SceneObject>(root), inGame, entries, entered = std::move(entered)] {
                               SceneObject* r = root.Get();
                               const bool now = r && r->GetComponent<KSGame>();
                               // Fires only on the change from absent to present: frames seen as
                               // no, yes, yes, no, yes call `entered` with 1 and then 2. A root
                               // that is gone counts as no.
                               if (now && !*inGame) entered(++*entries);
                               *inGame = now;
                             });
}

}  // namespace shell::app
