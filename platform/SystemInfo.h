#pragma once
// Facts of the device the shell runs on. The desktop host answers with the real facts of
// the host machine; the system language and region come from the locale environment
// (LC_ALL, LC_MESSAGES, LANG) unless the settings "system_language" (an engine language
// name such as "French") or "system_region" (such as "FR") give them. Any thread.
#include <string>

namespace shell {

class SystemInfo {
 public:
  // Device model, e.g. the host's vendor and product name.
  static std::string deviceModel();
  // Physical memory in MB.
  static int systemMemorySize();
  static int processorCount();
  // Processor frequency in MHz (0 when the host does not tell).
  static int processorFrequency();
  // The engine's name of the system language: "ChineseSimplified", "English", ...,
  // "Unknown" for a language it has no name for.
  static std::string systemLanguage();
  // Two-letter region code of the current region ("" when the locale names none).
  static std::string regionName();
};

}  // namespace shell
