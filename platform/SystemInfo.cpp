#include "platform/SystemInfo.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "platform/DeviceFacts.h"
#include "platform/Settings.h"

namespace shell {
namespace {

std::string ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

}  // namespace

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
    if (line.rfind("cpu MHz", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon != std::string::npos) return static_cast<int>(std::strtod(line.c_str() + colon + 1, nullptr));
  }
  return 0;
}

std::string SystemInfo::systemLanguage() {
  if (auto configured = Settings::Find("system_language"); configured && !configured->empty()) return *configured;
  return DeviceFacts::SystemLanguage();
}

std::string SystemInfo::regionName() {
  if (auto configured = Settings::Find("system_region"); configured && !configured->empty()) return *configured;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string_view s(v);
    s = s.substr(0, s.find_first_of(".@"));
    size_t sep = s.find_first_of("_-");
    return sep == std::string_view::npos ? std::string() : std::string(s.substr(sep + 1));
  }
  return "";
}

}  // namespace shell
