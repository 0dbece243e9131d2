#include "telemetry/BuglyTool.h"

#include "config/GateConfig.h"
#include "engine/Log.h"
#include "platform/base/Settings.h"
#include "platform/host/CrashReporter.h"
#include "platform/scene/Application.h"
#include "resources/ResMgr.h"
#include "telemetry/DeviceInfo.h"
#include "telemetry/ReportExtrasData.h"

namespace shell {
namespace {
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}
}  // namespace

BuglyTool& BuglyTool::Instance() {
  static BuglyTool instance;
  return instance;
}

void BuglyTool::InitBuglySDK() {
  std::string inApp, local;
  try {
    inApp = Trimmed(ResMgr::GetPackageVersion());
  } catch (const std::exception& e) {
    Log::Warning("InitBuglySDK: no in-app version: {0}", e.what());
  }
  local = Trimmed(ResMgr::GetLocalVersion());
  versionLabel_ = inApp + "-" + local;
  startDelay_ = 50;
  const std::string udid = DeviceInfo::GetUdid();
  CrashReporter::SetVersionLabel(versionLabel_);
  CrashReporter::SetDeviceId(udid);
  appId_ = Settings::Get(GateConfig::IsProduction() ? "crash.appIdProduction" : "crash.appId");
  initialised_ = true;
  SetUserId(udid);
  SetExtrasData();
  if (!Application::persistentDataPath().empty())
    CrashReporter::Install(CrashReporter::DefaultReportDir(Application::persistentDataPath()));
}

void BuglyTool::SetUserId(const std::string& uid) { CrashReporter::SetUserId(uid); }

void BuglyTool::SetExtrasData() {
  CrashReporter::SetSceneData("AccountId", ReportExtrasData::AccountId());
  CrashReporter::SetSceneData("serverId", ReportExtrasData::ServerId);
  CrashReporter::SetSceneData("PlayerId", ReportExtrasData::RoleId());
  CrashReporter::SetSceneData("GameVersion", ReportExtrasData::GameVersion());
  CrashReporter::SetSceneData("PublicIP", ReportExtrasData::PublicIp());
  CrashReporter::SetSceneData("DocVersion", ReportExtrasData::DocVersion);
}

void BuglyTool::ReportLuaException(const std::string& message, const std::string& stackTrace) {
  SetExtrasData();
  CrashReporter::ReportException(kScriptCategory, "Lua Exception", message, stackTrace);
}

void BuglyTool::ReportLuaError(const std::string& title, const std::string& message, const std::string& stackTrace) {
  SetExtrasData();
  CrashReporter::ReportException(kScriptCategory, title, message, stackTrace);
}

}  // namespace shell
