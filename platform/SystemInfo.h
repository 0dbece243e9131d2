#pragma once
// Device facts the script utilities need beyond DeviceFacts: processor count and frequency,
// the current region, and the system language with a host override. The desktop host
// answers with the host machine's real facts; the settings "system_language" (an engine
// language name such as "French") and "system_region" (such as "FR") override the locale
// environment (LC_ALL, LC_MESSAGES, LANG). Any thread.
#include <string>

namespace shell {

class SystemInfo {
 public:
  static int processorCount();
  // Processor frequency in MHz (0 when the host does not tell).
  static int processorFrequency();
  // The engine's name of the system language ("ChineseSimplified", "English", "Unknown").
  static std::string systemLanguage();
  // Two-letter region code of the current region ("" when the locale names none).
  static std::string regionName();
};

}  // namespace shell
