#include "platform/host/SystemInfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "platform/base/Settings.h"

namespace shell {
namespace {

std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\0' || std::isspace(static_cast<unsigned char>(line.back())))) line.pop_back();
  return line;
}

// The first locale variable that is set, or "".
std::string LocaleText() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return "";
}

}  // namespace

std::string SystemInfo::deviceModel() {
  std::string product = FirstLine("/sys/class/dmi/id/product_name");
  if (product.empty()) product = FirstLine("/proc/device-tree/model");
  if (!product.empty()) {
    std::string vendor = FirstLine("/sys/class/dmi/id/sys_vendor");
    return vendor.empty() || product.starts_with(vendor) ? product : vendor + " " + product;
  }
  utsname u{};
  return uname(&u) == 0 ? std::string(u.machine) : std::string("Unknown");
}

int SystemInfo::systemMemorySize() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<int>(static_cast<int64_t>(info.totalram) * info.mem_unit / (1024 * 1024));
}

int SystemInfo::processorCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

int SystemInfo::processorFrequency() {
  std::string khz = FirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (!khz.empty()) return static_cast<int>(std::strtol(khz.c_str(), nullptr, 10) / 1000);
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon != std::string::npos) return static_cast<int>(std::strtod(line.c_str() + colon + 1, nullptr));
  }
  return 0;
}

std::string SystemInfo::LanguageFromLocale(std::string_view locale) {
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
  if (lang == "zh")
    return region == "TW" || region == "HK" || region == "MO" || region == "HANT" ? "ChineseTraditional"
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

std::string SystemInfo::systemLanguage() {
  if (auto configured = Settings::Find("system_language"); configured && !configured->empty()) return *configured;
  std::string locale = LocaleText();
  return locale.empty() ? "English" : LanguageFromLocale(locale);
}

std::string SystemInfo::regionName() {
  if (auto configured = Settings::Find("system_region"); configured && !configured->empty()) return *configured;
  std::string locale = LocaleText();
  std::string_view s(locale);
  s = s.substr(0, s.find_first_of(".@"));
  size_t sep = s.find_first_of("_-");
  return sep == std::string_view::npos ? std::string() : std::string(s.substr(sep + 1));
}

}  // namespace shell
