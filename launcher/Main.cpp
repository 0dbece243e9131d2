#include "launcher/Main.h"

#include <clocale>
#include <locale>
#include <string>

#include "config/GameVersion.h"
#include "launcher/UpdateFlow.h"
#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "game/KSGame.h"
#include "launcher/HULoading.h"
#include "platform/base/EngineLog.h"
#include "platform/ui/UiRoot.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"
#include "sdk/KiroSdkTool.h"
#include "telemetry/BuglyTool.h"
#include "telemetry/FirebaseTool.h"
#include "telemetry/LossTrack.h"
#include "ui/CustomGLoader.h"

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

void Main::setScreenMatch() {
  sArea = Screen::safeArea();
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // Match width or height, whichever keeps the whole design area on screen.
  if (w > 0 && h > 0) contentScale = std::min(w / kDesignWidth, h / kDesignHeight);
  UiRoot::Instance().SetContentScaleFactor(int(kDesignWidth), int(kDesignHeight),
                                          UiScreenMatch::MatchWidthOrHeight);
}

}  // namespace shell
