#pragma once
// Facts of the device the shell runs on. The desktop host answers with the host machine's
// real facts; the settings "system_language" (an engine language name such as "French")
// and "system_region" (such as "FR") override the locale environment (LC_ALL, LC_MESSAGES,
// LANG). Any thread.
#include <string>
#include <string_view>

namespace shell {

class SystemInfo {
 public:
  // Device model: the machine's product name when the firmware tells it, else the CPU architecture.
  static std::string deviceModel();
  // Physical memory in MB.
  static int systemMemorySize();
  static int processorCount();
  // Processor frequency in MHz (0 when the host does not tell).
  static int processorFrequency();
  // The engine's name of the system language ("ChineseSimplified", "English", "Unknown").
  static std::string systemLanguage();
  // Language name for a locale text such as "zh_CN.UTF-8" or "pt-BR".
  static std::string LanguageFromLocale(std::string_view locale);
  // Two-letter region code of the current region ("" when the locale names none).
  static std::string regionName();
};

}  // namespace shell
