#include "telemetry/DeviceInfo.h"

#include <memory>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"
#include "platform/host/DeviceFacts.h"
#include "platform/host/JavaBridge.h"
#include "platform/host/SystemInfo.h"
#include "platform/scene/SceneObject.h"
#include "platform/web/Ping.h"
#include "platform/web/Reachability.h"
#include "platform/web/UrlOpener.h"
#include "platform/web/WebRequest.h"
#include "sdk/KiroSdkTool.h"
#include "sdk/LumoraSDK.h"

namespace shell {
namespace {

class ProbeHost : public Component {};
Ref<Component> g_host;

Component* Host() {
  if (!g_host) {
    SceneObject* obj = SceneObject::Create("DeviceInfoProbes");
    SceneObject::DontDestroyOnLoad(obj);
    g_host = obj->AddComponent<ProbeHost>();
  }
  return g_host.Get();
}

Task CheckIpTask(std::string url) {
  std::unique_ptr<WebRequest> request = WebRequest::Get(url);
  request->SetTimeout(10);
  request->Send();
  co_await WaitUntil([&] { return request->isDone(); });
  if (request->result() != WebRequest::Result::Success) {
    Log::Warning("CheckIp failed: {0}", request->error());
    co_return;
  }
  std::string ip = request->text();
  std::erase(ip, '\n');
  DeviceInfo::PublicIp = ip;
}

Task PingTask(std::string ip) {
  auto ping = std::make_unique<Ping>(ip);
  co_await WaitUntil([&] { return ping->isDone(); });
  DeviceInfo::DelayTime = ping->time();
  DeviceInfo::IsNewPing = false;
  if (!ping->error().empty()) Log::Debug("SendPing {0}: {1}", ip, ping->error());
}

// The script helpers' device identifiers come from here and from the SDK facade.
[[maybe_unused]] const bool kDeviceIdSources = [] {
  Util::SetDeviceIdSources({[] { return DeviceInfo::GetUdid(); },
                            [] { return Lumora::SDK::KiroSdkTool::Instance().GetDeviceId(); },
                            [] { return Lumora::SDK::KiroSdkTool::GetAdId(); }});
  return true;
}();

}  // namespace

std::string DeviceInfo::GetUdid() { return Lumora::SDK::KiroSdkTool::Instance().GetDeviceId(); }
std::string DeviceInfo::GetDevice() { return SystemInfo::deviceModel(); }

std::string DeviceInfo::GetOsVersion() {
  if (!JavaBridge::Start()) return "";
  return JavaClass::Find("android.os.Build$VERSION").GetStatic<std::string>("RELEASE");
}

int32_t DeviceInfo::GetMemorySize() { return SystemInfo::systemMemorySize(); }
std::string DeviceInfo::GetGraphicsDeviceName() { return DeviceFacts::GraphicsDeviceName(); }
std::string DeviceInfo::GetGlesVersion() { return DeviceFacts::GraphicsDeviceVersion(); }
bool DeviceInfo::IsSupportGpuInstancing() { return DeviceFacts::SupportsInstancing(); }
bool DeviceInfo::IsSupportASTC() { return lumorasdk::LumoraSDK::getInstance().ISSupportASTC(); }

std::string DeviceInfo::GetNetWorkType() {
  switch (Reachability::internetReachability()) {
    case NetworkReachability::ReachableViaLocalAreaNetwork: return "WIFI";
    case NetworkReachability::ReachableViaCarrierDataNetwork: return "3G";
    default: return "NONE";
  }
}

std::string DeviceInfo::GetLocalLanguage() { return SystemInfo::systemLanguage(); }

void DeviceInfo::CheckIp() {
  std::string url = Settings::Get("device.publicIpEchoUrl");
  if (url.empty()) {
    Log::Warning("CheckIp: the setting device.publicIpEchoUrl is not set");
    return;
  }
  Host()->StartTask(CheckIpTask(std::move(url)));
}

void DeviceInfo::SendPing(const std::string& ip) {
  IsNewPing = true;
  Host()->StartTask(PingTask(ip));
}

void DeviceInfo::OpenUrl(const std::string& url) { UrlOpener::Open(url); }
void DeviceInfo::OpenCSLog() { EngineLog::SetConsoleEnabled(true); }
void DeviceInfo::CloseCSLog() { EngineLog::SetConsoleEnabled(false); }
bool DeviceInfo::IsMirrorApp() { return Settings::Get("app.identifier") == kMirrorAppId; }
void DeviceInfo::SetTaskHost(Component* host) { g_host = host; }

}  // namespace shell
