#include "telemetry/AnalyzeReport.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <tuple>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "net/NetworkManager.h"
#include "platform/base/Settings.h"
#include "platform/storage/Preferences.h"
#include "sdk/KiroChannel.h"
#include "sdk/KiroSdkTool.h"
#include "telemetry/DeviceInfo.h"
#include "telemetry/LossReason.h"
#include "telemetry/ReportExtrasData.h"

namespace shell {
namespace {

std::optional<std::string> g_osName;
std::optional<std::string> g_dotLogUrl;
std::set<std::tuple<std::string, std::string, int32_t>> g_uploadedSteps;

const std::string& OsName() {
  if (!g_osName) {
    std::string os = DeviceInfo::GetOS();
    std::transform(os.begin(), os.end(), os.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    g_osName = os;
  }
  return *g_osName;
}

// Computed once: a later gate rotation does not move the dot-log.
const std::string& DotLogUrl() {
  if (!g_dotLogUrl) g_dotLogUrl = GateConfig::GateUrl() + "/sulog/dotlog";
  return *g_dotLogUrl;
}

}  // namespace

void AnalyzeReport::TrackLoss(int32_t id) {
  auto name = UserEventKeyName(id);
  TrackLoss(id, name ? std::string(*name) : std::to_string(id));
}

void AnalyzeReport::TrackLoss(int32_t id, const std::string&) {
  if (id > kOldUserTag) return;
  int64_t stepId = 0;
  if (ReportExtrasData::NewUerTagId() < kOldUserTag) {
    Preferences::SetInt("OldUerTagID", id);
    ReportExtrasData::SetNewUerTagId(id);
    stepId = 10000000 + static_cast<int64_t>(id);
  } else {
    stepId = 20000000 + static_cast<int64_t>(id);
  }
  RawSend(static_cast<int32_t>(ActionType::LOSS), "", std::to_string(stepId));
}

std::string AnalyzeReport::DotLogBody(int64_t time, int32_t stepType, const std::string& value, const std::string& stepId) {
  nlohmann::ordered_json body;
  body["Token"] = Util::md5str(Settings::Get("telemetry.dotLogSalt") + std::to_string(time));
  body["Time"] = time;
  body["ServerId"] = ReportExtrasData::ServerId;
  body["AccountId"] = ReportExtrasData::AccountId();
  body["RoleId"] = ReportExtrasData::RoleId();
  body["RoleName"] = ReportExtrasData::UserName;
  body["BaseLevel"] = ReportExtrasData::BaseLevel;
  body["AllianceId"] = ReportExtrasData::AllianceId;
  body["DeviceId"] = DeviceInfo::GetUdid();
  body["StepType"] = stepType;
  body["StepId"] = stepId;
  body["Value"] = value;
  body["AppVersion"] = GameVersion::InAppVersion ? GameVersion::InAppVersion->String : std::string();
  return body.dump();
}

void AnalyzeReport::RawSend(int32_t stepType, const std::string& value, const std::string& stepId) {
  NetworkManager* net = NetworkManager::Instance();
  if (!net) {
    Log::Warning("AnalyzeReport: no NetworkManager, step {0} not sent", stepId);
    return;
  }
  std::string body = DotLogBody(Util::GetTimestamp(), stepType, value, stepId);
  net->PostJson(
      DotLogUrl(), body,
      [stepType, stepId, value](const std::string&, const std::string&, int32_t) {
        Log::Debug("Report Event: stepType={0}, stepId={1}, value={2}", stepType, stepId, value);
      },
      10);
}

std::string AnalyzeReport::NetStateBody(const std::string& stepName, const std::string& faildUrl,
                                        const std::string& failedURLParameter, int32_t failedCode,
                                        const std::string& failedDesc) {
  nlohmann::ordered_json body;
  body["user_server_id"] = ReportExtrasData::ServerId;
  body["account_id"] = ReportExtrasData::AccountId();
  body["role_id"] = ReportExtrasData::RoleId();
  body["device_id"] = DeviceInfo::GetUdid();
  body["device_os"] = OsName();
  body["step"] = stepName;
  body["failed_url"] = faildUrl;
  body["failed_url_parameter"] = failedURLParameter;
  body["failed_code"] = failedCode;
  body["failed_description"] = failedDesc;
  return body.dump();
}

void AnalyzeReport::TrackNetState(const std::string& stepName, const std::string& faildUrl,
                                  const std::string& failedURLParameter, int32_t failedCode,
                                  const std::string& failedDesc) {
  if (!NeedTrack()) return;
  if (!g_uploadedSteps.emplace(stepName, faildUrl, failedCode).second) return;
  Lumora::SDK::KiroSdkTool::TrackRichEvent(Lumora::SDK::KiroChannel::APPSFLYER, "login_process",
                                           NetStateBody(stepName, faildUrl, failedURLParameter, failedCode, failedDesc));
}

bool AnalyzeReport::NeedTrack() {
  std::string stage = GateConfig::GetStage();
  return stage == "Product" || stage == "Master" || DeviceInfo::IsMirrorApp();
}

}  // namespace shell
