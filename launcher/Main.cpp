#include "launcher/Main.h"

#include <clocale>
#include <locale>
#include <string>

#include "audio/AudioMgr.h"
#include "camera/EasyTouchListener.h"
#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "engine/TaskHosts.h"
#include "engine/XLuaEvent.h"
#include "game/KSGame.h"
#include "game/LuaBehaviour.h"
#include "game/ObjectManager.h"
#include "launcher/HULoading.h"
#include "launcher/UpdateFlow.h"
#include "net/NetworkManager.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Format.h"
#include "platform/lua/LuaEnv.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Services.h"
#include "platform/scene/Time.h"
#include "platform/scene/Tweens.h"
#include "platform/ui/UiDragDropManager.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiRoot.h"
#include "platform/ui/UiTweenManager.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"
#include "sdk/KiroSdkTool.h"
#include "sdk/LumoraSDKEventHandler.h"
#include "telemetry/BuglyTool.h"
#include "telemetry/FirebaseTool.h"
#include "telemetry/LocalPush.h"
#include "telemetry/LossTrack.h"
#include "telemetry/ReportExtrasData.h"
#include "ui/CustomGLoader.h"
#include "ui/EmojiMgr.h"

namespace shell {

Main::Main() {
  // Script components skip their frame and focus/pause calls while a restart runs.
  TaskHosts::SetRestartQuery([] {
    Main* main = Instance.Get();
    return main && main->isRestart;
  });
}

void Main::SetInstance(Main* main) {
  Instance = main;
  TaskHosts::SetLauncher(main);
}

void Main::Start() {
  SetInstance(this);
  // The login-failed dialog's "ReLogin" asks the update check again.
  HULoading::checkUpdate = [] { UpdateFlow::CheckUpdate(); };
  if (Engine* engine = Engine::Current()) engine->SetTargetFrameRate(kTargetFrameRate);
  Screen::SetSleepTimeout(-1);
  LossTrack::Add(LossReason::launchgame, "1");
  StartTask(StartupTask());
  // Every calendar the date handling needs is built in; what matters is that numbers and
  // dates are formatted and parsed the same whatever the device language.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

void Main::OnDestroy() {
  if (Instance.Get() == this) Instance.Reset();
}

void Main::InitMain() { StartTask(StartupTask()); }

Task Main::StartupTask() {
  co_await WaitSeconds(0.5);
  setScreenMatch();
  KResourceModule::Instance(false);
  ResMgr::SetFileSearchStrategy();
  HULoading::SetLoadingTipUp("init manifest");
  ResMgr::PreloadManifest();
  HULoading::Open();
  StartCheckUpdate();
}

void Main::StartCheckUpdate() {
  HULoading::SetLoadingTipUp("init sdk");
  Lumora::SDK::KiroSdkTool::Instance().Init();
  HULoading::SetLoadingTipUp("init filesystem");
  EngineLog::Write(LogType::Log, "========InitMain===========");
  GameVersion::Country = GateConfig::GetCountry();
  BuglyTool::Instance().InitBuglySDK();
  FirebaseTool::Instance().Init();
  HULoading::SetLoadingTipUp("check downloading");
  UpdateFlow::CheckUpdate();
}

void Main::GotoGame() {
  LossTrack::Add(LossReason::prepare_first_launch_begin, "1");
  EngineLog::Write(LogType::Log, "gotoGame!!!!!!");
  CustomGLoader::Register();
  if (!sceneObject()->GetComponent<KSGame>()) sceneObject()->AddComponent<KSGame>();
  HULoading::packageAdded = false;
  HULoading::Close();
  LossTrack::Add(LossReason::prepare_first_launch_end, "1");
  GameVersion::ResetTrackState();
}

void Main::FinishHotUpdate() {
  Log::Warning("FinishHotUpdate" + std::string(49, '1'));
  ResMgr::SetFileSearchStrategy();
  ResMgr::DisposeAll();
  ResMgr::PreloadManifest();
  HULoading::RetainRes();
  UpdateFlow::ReInitVars();
  GotoGame();
}

namespace {

// Ends a service of the session's owner and brings it up again in its place (without an owner,
// as in tests, `fallback` does the end); `between` runs in between.
void RestartService(std::string_view name, const std::function<void()>& fallback,
                    const std::function<void()>& between = {}) {
  Services* owner = Services::Current();
  if (owner && owner->IsUp(name)) owner->End(name);
  else fallback();
  if (between) between();
  if (owner) owner->Start(name);
}

}  // namespace

void Main::Restart() {
  const Ref<Main> self(this);
  Invoke([self] {
    if (Main* main = self.Get()) main->executeRestart();
  }, 0);
}

void Main::executeRestart() {
  if (lua::LuaEnv* env = LuaModule::Instance().luaEnv(); env && env->Running())
    throw lua::Error("executeRestart cannot run inside a script: the environment it recreates runs it (Main.Restart)");
  const Ref<Main> self(this);
  Engine* engine = Engine::Current();
  if (Lumora::AudioMgr* audio = Lumora::AudioMgr::GetInstance()) audio->StopAllSound();
  if (engine) engine->SetTimeScale(0);
  StopAllTasks();
  UiRoot::SetRestarting(true);
  _isRestarted = true;
  isRestart = true;
  EmojiMgr::getInstance().ClearAll();
  NetworkManager::DisposeLuaTable();
  if (Component* b = luaBehaviour.Get()) SceneObject::DestroyImmediate(b);
  RestartService("ui object factory", [] { UiFactory::Clear(); });
  // The game root, then this object's script component; their last callbacks may run scripts.
  if (KSGame* game = sceneObject()->GetComponent<KSGame>()) SceneObject::DestroyImmediate(game);
  if (LuaBehaviour* b = sceneObject()->GetComponent<LuaBehaviour>()) SceneObject::DestroyImmediate(b);
  ObjectManager::Instance().DestroyAll();
  UiTweenManager::Update(static_cast<float>(Time::unscaledDeltaTime()));
  UiTweenManager::Clean();
  Tweens::Clear();
  UiDragDropManager::Dispose();
  CustomGLoader::DisposeLuaTable();
  LuaBehaviour::DisposeLuaTable();
  UiTweenManager::Clean();
  XLuaEvent::Clear();
  Lumora::SDK::LocalPush::UnRegisteEvent();
  ReportExtrasData::Clear();
  if (!self) return;  // a script's last callback destroyed the launcher
  doStartGame();
}

void Main::doStartGame() {
  EngineLog::Write(LogType::Log, "doStartGame    " + std::string(27, '='));
  EngineLog::Write(LogType::Log, FormatText("{0}", isRestart));
  if (!isRestart) return;
  ResMgr::DisposeAll();
  ResMgr::PreloadManifest();
  RestartService("ui packages", [] { UiPackage::RemoveAllPackages(); });
  HULoading::packageAdded = false;  // its package went with the others: the next Open adds it again
  Log::Warning("进入重启环节");
  if (isFinishHotUpdate) {
    Log::Warning("完成热更");
    isFinishHotUpdate = false;
  }
  Lumora::LumoraSDKEventHandler::Dispose();
  EasyTouchListener::Destroy();
  CustomGLoader::Register();
  Engine* engine = Engine::Current();
  // The stage goes, the environment is made anew, and a new stage comes (the session's UI
  // stage service; without one the root is made here).
  RestartService(
      "ui stage",
      [] {
        UiRoot::DetachEngine();
        UiRoot::DisposeInstance();
      },
      [] {
        LuaModule::ReCreate();
        UiRoot::SetRestarting(false);
      });
  if (engine) UiRoot::Instance().AttachTo(*engine);
  if (engine) engine->SetTimeScale(1);
  const Ref<Main> self(this);
  Invoke([self] {
    if (Main* main = self.Get()) main->DelayCheckUpdate();
  }, 0.2);
}

void Main::DelayCheckUpdate() {
  UpdateFlow::CheckUpdate();
  isRestart = false;
}

void Main::setScreenMatch() {
  sArea = Screen::safeArea();
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // Match width or height, whichever keeps the whole design area on screen.
  if (w > 0 && h > 0) contentScale = std::min(w / kDesignWidth, h / kDesignHeight);
  UiRoot::Instance().SetContentScaleFactor(int(kDesignWidth), int(kDesignHeight),
                                          UiScreenMatch::MatchWidthOrHeight);
}

}  // namespace shell
