#include "telemetry/ReportExtrasData.h"

#include "platform/scene/Application.h"
#include "platform/storage/Preferences.h"
#include "sdk/PlayerContext.h"
#include "telemetry/BuglyTool.h"
#include "telemetry/DeviceInfo.h"
#include "telemetry/FirebaseTool.h"

namespace shell {

namespace {
// The SDK reads the player context through this source when it passes role updates on.
const bool kPlayerContextInstalled = [] {
  Lumora::SDK::PlayerContextSource::Set([] {
    return Lumora::SDK::PlayerContext{ReportExtrasData::AccountId(), ReportExtrasData::RoleId(),
                                      ReportExtrasData::ServerId, ReportExtrasData::UserName};
  });
  return true;
}();
}  // namespace

void ReportExtrasData::SetRoleId(const std::string& roleId) {
  _roleId = roleId;
  BuglyTool::Instance().SetUserId(roleId);
  FirebaseTool::Instance().SetUseId(roleId);
  FirebaseTool::Instance().InitCustomKey();
}

void ReportExtrasData::SetAccountId(const std::string& accountId) {
  _accountId = accountId;
  BuglyTool::Instance().SetUserId(accountId);
  FirebaseTool::Instance().SetUseId(accountId);
}

const std::string& ReportExtrasData::GameVersion() {
  if (!gameVersion_) gameVersion_ = Application::version();
  return *gameVersion_;
}

const std::string& ReportExtrasData::PublicIp() {
  if (!publicIp_) publicIp_ = DeviceInfo::PublicIp;
  return *publicIp_;
}

int32_t ReportExtrasData::NewUerTagId() {
  if (!newUerTagId_) newUerTagId_ = Preferences::GetInt("OldUerTagID", 0);
  return *newUerTagId_;
}

std::string ReportExtrasData::GetUserId() { return _accountId.empty() ? DeviceInfo::GetUdid() : _accountId; }

void ReportExtrasData::Clear() {
  SetAccountId("");
  SetRoleId("");
  UserName.clear();
  BaseLevel = 0;
  AllianceId.clear();
  ServerId = "-1";
}

}  // namespace shell
