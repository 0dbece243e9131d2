// Script view of the player context, the crash reporters and the device facts.
#include "platform/lua/Lua.h"
#include "telemetry/BuglyTool.h"
#include "telemetry/DeviceInfo.h"
#include "telemetry/FirebaseTool.h"
#include "telemetry/ReportExtrasData.h"
#include "telemetry/SDKHelper.h"

namespace shell {

LUMORA_LUA_BINDING(ReportExtrasData) {
  using R = ReportExtrasData;
  lua::Class<R>("ReportExtrasData", "The player context attached to every report")
      .StaticProperty("RoleId", [] { return R::RoleId(); }, [](const std::string& v) { R::SetRoleId(v); })
      .StaticProperty("AccountId", [] { return R::AccountId(); }, [](const std::string& v) { R::SetAccountId(v); })
      .StaticField("UserName", &R::UserName)
      .StaticField("BaseLevel", &R::BaseLevel)
      .StaticField("AllianceId", &R::AllianceId)
      .StaticField("ServerId", &R::ServerId)
      .StaticProperty("GameVersion", [] { return R::GameVersion(); }, [](const std::string& v) { R::SetGameVersion(v); })
      .StaticField("DocVersion", &R::DocVersion)
      .StaticProperty("PublicIp", [] { return R::PublicIp(); }, [](const std::string& v) { R::SetPublicIp(v); })
      .StaticProperty("NewUerTagId", [] { return R::NewUerTagId(); }, [](int32_t v) { R::SetNewUerTagId(v); })
      .Static("GetUserId", &R::GetUserId)
      .Static("Clear", &R::Clear);

  lua::Class<BuglyTool>("BuglyTool", "Crash reporter set-up and script error reports")
      .StaticProperty("Instance", []() -> BuglyTool& { return BuglyTool::Instance(); })
      .Method("InitBuglySDK", &BuglyTool::InitBuglySDK)
      .Method("SetUserId", &BuglyTool::SetUserId, "(uid)")
      .Method("SetExtrasData", &BuglyTool::SetExtrasData)
      .Method("ReportLuaException", &BuglyTool::ReportLuaException, "(message, stackTrace)")
      .Method("ReportLuaError", &BuglyTool::ReportLuaError, "(title, message, stackTrace)");

  lua::Class<FirebaseTool>("FirebaseTool", "Error logs and player context to the Java crash helper")
      .StaticProperty("Instance", []() -> FirebaseTool& { return FirebaseTool::Instance(); })
      .StaticProperty("needReport", [] { return FirebaseTool::needReport.load(); })
      .Method("Init", &FirebaseTool::Init)
      .Method("RegisterLog", &FirebaseTool::RegisterLog)
      .Method("UnregisterLog", &FirebaseTool::UnregisterLog)
      .Method("SetUseId", &FirebaseTool::SetUseId, "(userId)")
      .Method("InitCustomKey", &FirebaseTool::InitCustomKey)
      .Method("SetCustomKey", &FirebaseTool::SetCustomKey, "(key, value)")
      .Method("LogCrashInfo", &FirebaseTool::LogCrashInfo, "(tag, log)")
      .Method("ReportException",
              [](FirebaseTool& self, const std::string& name, const std::string& message, const std::string& stack) {
                self.ReportException(name, message, stack);
              },
              "(name, message, stack)");

  lua::Class<SDKHelper>("SDKHelper", "Holder of the Java crash helper")
      .StaticProperty("sdkHelper", [] { return SDKHelper::sdkHelper(); })
      .Constant("GameHelper", SDKHelper::GameHelper)
      .Static("OpenFaceBook", &SDKHelper::OpenFaceBook, "(pageUrl, webUrl)")
      .Static("IsLakeCameraPerion", &SDKHelper::IsLakeCameraPerion);

  using D = DeviceInfo;
  lua::Class<D>("DeviceInfo", "Device facts and stored device settings")
      .StaticField("FcmToken", &D::FcmToken)
      .StaticField("Region", &D::Region)
      .StaticField("Alpha2", &D::Alpha2)
      .StaticField("TimeStamp", &D::TimeStamp)
      .StaticField("PublicIp", &D::PublicIp)
      .StaticField("DeviceLevel", &D::DeviceLevel)
      .StaticField("DelayTime", &D::DelayTime)
      .StaticField("IsNewPing", &D::IsNewPing)
      .StaticField("GpuLevel", &D::GpuLevel)
      .StaticField("CurLan", &D::CurLan)
      .StaticField("Top", &D::Top)
      .StaticField("Bottom", &D::Bottom)
      .StaticField("UseBlackArea", &D::UseBlackArea)
      .Static("GetUdid", &D::GetUdid)
      .Static("GetDevice", &D::GetDevice)
      .Static("GetOS", &D::GetOS)
      .Static("GetOsVersion", &D::GetOsVersion)
      .Static("GetMemorySize", &D::GetMemorySize)
      .Static("GetGraphicsDeviceName", &D::GetGraphicsDeviceName)
      .Static("GetGlesVersion", &D::GetGlesVersion)
      .Static("IsSupportGpuInstancing", &D::IsSupportGpuInstancing)
      .Static("IsSupportASTC", &D::IsSupportASTC)
      .Static("GetNetWorkType", &D::GetNetWorkType)
      .Static("GetLocalLanguage", &D::GetLocalLanguage)
      .Static("SetLanguage", &D::SetLanguage, "(name)")
      .Static("SetDeviceLevel", &D::SetDeviceLevel, "(level)")
      .Static("GetDeviceLevel", &D::GetDeviceLevel)
      .Static("SetGpuLevel", &D::SetGpuLevel, "(level)")
      .Static("GetGpuLevel", &D::GetGpuLevel)
      .Static("GetPublicIp", &D::GetPublicIp)
      .Static("CheckIp", &D::CheckIp)
      .Static("SendPing", &D::SendPing, "(ip)")
      .Static("GetDelayTime", &D::GetDelayTime)
      .Static("OpenUrl", &D::OpenUrl, "(url)")
      .Static("OpenCSLog", &D::OpenCSLog)
      .Static("CloseCSLog", &D::CloseCSLog)
      .Static("IsMirrorApp", &D::IsMirrorApp)
      .Static("CodeVersion", &D::CodeVersion);
}

}  // namespace shell
