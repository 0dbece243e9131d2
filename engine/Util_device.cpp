// Util: device, platform and language queries; memory housekeeping.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/assets/Asset.h"
#include "platform/host/SystemInfo.h"
#include "platform/scene/Application.h"

namespace shell {
namespace {

std::function<void()> g_gcHook;
bool g_multiTouch = true;

bool HostHasIpv6() {
  int s = socket(AF_INET6, SOCK_DGRAM, 0);
  if (s < 0) return false;
  close(s);
  return true;
}

}  // namespace

std::function<void(const std::string&, Object*)> Util::Click;

std::vector<std::pair<std::string, std::string>>& Util::languages() {
  static std::vector<std::pair<std::string, std::string>> table = {
      {"Chinese", "zh-cn"},  {"ChineseSimplified", "zh-cn"}, {"English", "en"},   {"ChineseTraditional", "zh-tw"},
      {"French", "fr"},      {"German", "gr"},               {"Russian", "ru"},   {"Portuguese", "pt"},
      {"Japanese", "jp"},    {"Arabic", "ar"},               {"Deutsch", "de"},   {"Italiano", "it"},
      {"Unknown", "en"},
  };
  return table;
}

std::string Util::GetLocalLanguage() { return SystemInfo::systemLanguage(); }

std::string Util::GetLanguageCode() {
  const auto& table = languages();
  auto lookupSystem = [&]() -> std::optional<std::string> {
    std::string lang = GetLocalLanguage();
    for (auto& [name, code] : table)
      if (name == lang) return code;
    return std::nullopt;
  };
  std::string s = GetPlayerData("SDK_LANGUAGE");
  std::optional<std::string> result;
  if (s.empty()) {
    result = lookupSystem();
  } else {
    for (auto& entry : table)
      if (entry.second.find(s) != std::string::npos) {
        result = s;
        break;
      }
    if (!result) result = lookupSystem();
  }
  Log::Debug("LoadingTip.language=" + result.value_or(""));
  return result.value_or("en");
}

std::string Util::GetCountry() { return SystemInfo::regionName(); }
std::string Util::GetDevice() { return SystemInfo::deviceModel(); }
std::string Util::GetDeviceMemory() { return std::to_string(SystemInfo::systemMemorySize()); }
int Util::GetProcessorCount() { return SystemInfo::processorCount(); }
int Util::GetSystemInfoProcessorFrequency() { return SystemInfo::processorFrequency(); }
std::string Util::GetPlatformUrl() { return Application::persistentDataPath().string(); }

std::optional<std::string> Util::GetLocalIP(int addfam) {
  const int family = addfam == 1 ? AF_INET6 : AF_INET;
  if (family == AF_INET6 && !HostHasIpv6()) return std::nullopt;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::string();
  std::string last;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != family) continue;
    char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
      if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
      last = text;
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr);
      if (IN6_IS_ADDR_MULTICAST(&in6->sin6_addr)) continue;
      if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) continue;
      last = text;
      if (in6->sin6_scope_id != 0) {
        last += '%';
        last += std::to_string(in6->sin6_scope_id);
      }
    }
  }
  freeifaddrs(list);
  return last;
}

void Util::SetGcHook(std::function<void()> hook) { g_gcHook = std::move(hook); }

void Util::MonoGc() {
  auto start = std::chrono::steady_clock::now();
  if (g_gcHook) g_gcHook();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  Log::Info("MonoGc! use " + std::to_string(ms) + " ms");
}

void Util::ResourcesUnloadUnusedAssets() {
  auto start = std::chrono::steady_clock::now();
  AssetStore::UnloadUnusedAssets();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  Log::Info("ResourcesUnloadUnusedAssets! use " + std::to_string(ms) + " ms");
}

void Util::SetMultiTouchEnabled(bool value) { g_multiTouch = value; }
bool Util::MultiTouchEnabled() { return g_multiTouch; }

}  // namespace shell
