#include "telemetry/FirebaseTool.h"

#include "config/GateConfig.h"
#include "platform/base/EngineLog.h"
#include "telemetry/ReportExtrasData.h"
#include "telemetry/SDKHelper.h"

namespace shell {
namespace {

// Runs `fn` when the helper exists; the Java helper is unreachable before it is created.
template <class F>
void WithHelper(F&& fn) {
  if (SDKHelper::Exists()) fn();
}

thread_local bool t_inHook = false;

}  // namespace

FirebaseTool& FirebaseTool::Instance() {
  static FirebaseTool instance;
  return instance;
}

void FirebaseTool::Init() {
  needReport = GateConfig::IsProduction() || GateConfig::IsStaging();
  RegisterLog();
}

void FirebaseTool::RegisterLog() {
  if (!needReport || hook_) return;
  // Errors, asserts and exceptions go to the crash helper; a failure there is swallowed
  // rather than logged, which would feed this handler again.
  hook_ = EngineLog::AddHook([this](const std::string& message, const std::string& stack, LogType type) {
    if (type != LogType::Error && type != LogType::Assert && type != LogType::Exception) return;
    if (t_inHook) return;
    t_inHook = true;
    try {
      LogCrashInfo("C# Exception:", message);
      ReportException("C# Exception:", message, stack);
    } catch (const std::exception&) {
    }
    t_inHook = false;
  });
}

void FirebaseTool::UnregisterLog() {
  if (!needReport || !hook_) return;
  EngineLog::RemoveHook(hook_);
  hook_ = 0;
}

void FirebaseTool::SetUseId(const std::string& userId) {
  WithHelper([&] { SDKHelper::SetCrashUserId(userId); });
}

void FirebaseTool::InitCustomKey() {
  SetCustomKey("AccountId", ReportExtrasData::AccountId());
  SetCustomKey("serverId", ReportExtrasData::ServerId);
  SetCustomKey("PlayerId", ReportExtrasData::RoleId());
  SetCustomKey("GameVersion", ReportExtrasData::GameVersion());
  SetCustomKey("PublicIP", ReportExtrasData::PublicIp());
  SetCustomKey("DocVersion", ReportExtrasData::DocVersion);
}

void FirebaseTool::SetCustomKey(const std::string& key, const std::string& value) {
  if (!needReport) return;
  WithHelper([&] { SDKHelper::SetCustomKey(key, value); });
}

void FirebaseTool::LogCrashInfo(const std::string& tag, const std::string& log) {
  if (!needReport) return;
  WithHelper([&] { SDKHelper::LogCrashInfo(tag, log); });
}

void FirebaseTool::ReportException(const std::string& name, const std::string& message, const std::string& stack) {
  if (!needReport) return;
  WithHelper([&] { SDKHelper::ReportException(name, message, stack, nullptr); });
}

}  // namespace shell
