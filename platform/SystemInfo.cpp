#include "platform/SystemInfo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "platform/Settings.h"

namespace shell {
namespace {

std::string ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// "zh_CN.UTF-8@x" -> language "zh", territory "CN", script "".
struct Locale {
  std::string language, territory;
};

Locale CurrentLocale() {
  const char* value = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) { value = v; break; }
  }
  Locale loc;
  if (!value) return loc;
  std::string_view s(value);
  s = s.substr(0, s.find_first_of(".@"));
  size_t sep = s.find_first_of("_-");
  loc.language = std::string(s.substr(0, sep));
  if (sep != std::string_view::npos) loc.territory = std::string(s.substr(sep + 1));
  std::transform(loc.language.begin(), loc.language.end(), loc.language.begin(), ::tolower);
  return loc;
}

}  // namespace

std::string SystemInfo::deviceModel() {
  std::string vendor = ReadFirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
  std::string product = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
  std::string model = vendor.empty() ? product : (product.empty() ? vendor : vendor + " " + product);
  if (!model.empty()) return model;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
  return "Linux";
}

int SystemInfo::systemMemorySize() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
}

int SystemInfo::processorCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

int SystemInfo::processorFrequency() {
  std::string khz = ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (!khz.empty()) return static_cast<int>(std::strtol(khz.c_str(), nullptr, 10) / 1000);
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) return static_cast<int>(std::strtod(line.c_str() + colon + 1, nullptr));
    }
  }
  return 0;
}

std::string SystemInfo::systemLanguage() {
  if (auto configured = Settings::Find("system_language"); configured && !configured->empty()) return *configured;
  Locale loc = CurrentLocale();
  const std::string& l = loc.language;
  if (l.empty() || l == "c" || l == "posix") return "English";
  if (l == "zh") {
    if (loc.territory == "TW" || loc.territory == "HK" || loc.territory == "MO" || loc.territory == "Hant")
      return "ChineseTraditional";
    return "ChineseSimplified";
  }
  static const std::pair<const char*, const char*> kNames[] = {
      {"en", "English"},   {"fr", "French"},     {"de", "German"},    {"ru", "Russian"},   {"pt", "Portuguese"},
      {"ja", "Japanese"},  {"ar", "Arabic"},     {"it", "Italian"},   {"es", "Spanish"},   {"ko", "Korean"},
      {"nl", "Dutch"},     {"pl", "Polish"},     {"sv", "Swedish"},   {"tr", "Turkish"},   {"th", "Thai"},
      {"vi", "Vietnamese"}, {"id", "Indonesian"}, {"uk", "Ukrainian"}, {"cs", "Czech"},     {"da", "Danish"},
      {"fi", "Finnish"},   {"el", "Greek"},      {"he", "Hebrew"},    {"hu", "Hungarian"}, {"no", "Norwegian"},
      {"nb", "Norwegian"}, {"ro", "Romanian"},   {"sk", "Slovak"},    {"bg", "Bulgarian"}, {"is", "Icelandic"},
      {"lt", "Lithuanian"}, {"lv", "Latvian"},   {"et", "Estonian"},  {"sl", "Slovenian"}, {"ca", "Catalan"},
      {"eu", "Basque"},    {"af", "Afrikaans"},  {"be", "Belarusian"}, {"fo", "Faroese"},  {"sr", "SerboCroatian"},
      {"hr", "SerboCroatian"},
  };
  for (auto& [code, name] : kNames)
    if (l == code) return name;
  return "Unknown";
}

std::string SystemInfo::regionName() {
  if (auto configured = Settings::Find("system_region"); configured && !configured->empty()) return *configured;
  return CurrentLocale().territory;
}

}  // namespace shell
