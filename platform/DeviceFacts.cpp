#include "platform/DeviceFacts.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/Settings.h"

namespace shell {
namespace {

std::string FirstLine(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\0' || std::isspace(static_cast<unsigned char>(line.back())))) line.pop_back();
  return line;
}

bool IsCarrierName(std::string_view name) {
  for (std::string_view prefix : {"wwan", "rmnet", "ccmni", "rmnet_data", "pdp", "usb_rmnet"})
    if (name.starts_with(prefix)) return true;
  return false;
}

}  // namespace

int64_t DeviceFacts::SystemMemoryMB() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<int64_t>(info.totalram) * info.mem_unit / (1024 * 1024);
}

std::string DeviceFacts::DeviceModel() {
  std::string product = FirstLine("/sys/class/dmi/id/product_name");
  if (product.empty()) product = FirstLine("/proc/device-tree/model");
  if (!product.empty()) {
    std::string vendor = FirstLine("/sys/class/dmi/id/sys_vendor");
    return vendor.empty() || product.starts_with(vendor) ? product : vendor + " " + product;
  }
  utsname u{};
  return uname(&u) == 0 ? std::string(u.machine) : std::string("Unknown");
}

std::string DeviceFacts::OperatingSystem() {
  utsname u{};
  if (uname(&u) != 0) return "Unknown";
  return std::string(u.sysname) + " " + u.release;
}

std::string DeviceFacts::LanguageFromLocale(std::string_view locale) {
  std::string lang, region;
  size_t i = 0;
  while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
    lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i++]))));
  if (i < locale.size() && (locale[i] == '_' || locale[i] == '-')) {
    ++i;
    while (i < locale.size() && std::isalnum(static_cast<unsigned char>(locale[i])))
      region.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i++]))));
  }
  if (lang == "c" || lang == "posix") return "English";
  if (lang == "zh") return region == "TW" || region == "HK" || region == "MO" || region == "HANT" ? "ChineseTraditional"
                                                                                               : "ChineseSimplified";
  static const std::map<std::string, std::string, std::less<>> kNames = {
      {"af", "Afrikaans"},  {"ar", "Arabic"},     {"eu", "Basque"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},
      {"ca", "Catalan"},    {"cs", "Czech"},      {"da", "Danish"},     {"nl", "Dutch"},      {"en", "English"},
      {"et", "Estonian"},   {"fo", "Faroese"},    {"fi", "Finnish"},    {"fr", "French"},     {"de", "German"},
      {"el", "Greek"},      {"he", "Hebrew"},     {"iw", "Hebrew"},     {"hu", "Hungarian"},  {"is", "Icelandic"},
      {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},    {"ja", "Japanese"},   {"ko", "Korean"},
      {"lv", "Latvian"},    {"lt", "Lithuanian"}, {"nb", "Norwegian"},  {"nn", "Norwegian"},  {"no", "Norwegian"},
      {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},    {"sh", "SerboCroatian"},
      {"hr", "SerboCroatian"}, {"sr", "SerboCroatian"}, {"sk", "Slovak"}, {"sl", "Slovenian"}, {"es", "Spanish"},
      {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"}};
  auto it = kNames.find(lang);
  return it == kNames.end() ? "Unknown" : it->second;
}

std::string DeviceFacts::SystemLanguage() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return LanguageFromLocale(v);
  return "English";
}

bool DeviceFacts::SupportsTextureFormat(int engineFormat) {
  std::string list = Settings::Get("device.textureFormats");
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    std::erase_if(item, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (!item.empty() && item == std::to_string(engineFormat)) return true;
    pos = end + 1;
  }
  return false;
}

std::vector<NetworkInterfaceInfo> DeviceFacts::Interfaces() {
  std::vector<NetworkInterfaceInfo> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const NetworkInterfaceInfo& i) { return i.name == a->ifa_name; });
    if (it == out.end()) {
      out.push_back({a->ifa_name});
      it = out.end() - 1;
    }
    it->up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    it->loopback = a->ifa_flags & IFF_LOOPBACK;
    it->cellular = IsCarrierName(it->name);
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) it->hasAddress = true;
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET6) {
      auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (!IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) it->hasAddress = true;
    }
  }
  freeifaddrs(list);
  return out;
}

NetworkReachability DeviceFacts::Classify(const std::vector<NetworkInterfaceInfo>& interfaces) {
  bool carrier = false;
  for (auto& i : interfaces) {
    if (!i.up || i.loopback || !i.hasAddress) continue;
    if (!i.cellular) return NetworkReachability::ReachableViaLocalAreaNetwork;
    carrier = true;
  }
  return carrier ? NetworkReachability::ReachableViaCarrierDataNetwork : NetworkReachability::NotReachable;
}

NetworkReachability DeviceFacts::Reachability() { return Classify(Interfaces()); }

}  // namespace shell
