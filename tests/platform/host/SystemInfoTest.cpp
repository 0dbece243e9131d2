#include "platform/host/SystemInfo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/Settings.h"

namespace shell {
namespace {

TEST(SystemInfo, LanguageNamesFromLocales) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh_CN.UTF-8", "ChineseSimplified"}, {"zh-Hans", "ChineseSimplified"}, {"zh_TW", "ChineseTraditional"},
      {"zh_HK.UTF-8", "ChineseTraditional"}, {"en_US.UTF-8", "English"},   {"C.UTF-8", "English"},
      {"POSIX", "English"},                  {"pt_BR", "Portuguese"},       {"fr", "French"},
      {"nb_NO", "Norwegian"},                {"xx_YY", "Unknown"},          {"", "Unknown"}};
  for (auto& [locale, name] : cases) EXPECT_EQ(SystemInfo::LanguageFromLocale(locale), name) << locale;
}

TEST(SystemInfo, SettingsOverrideTheLocale) {
  Settings::Set("system_language", "French");
  Settings::Set("system_region", "FR");
  EXPECT_EQ(SystemInfo::systemLanguage(), "French");
  EXPECT_EQ(SystemInfo::regionName(), "FR");
  Settings::Set("system_language", "");
  Settings::Set("system_region", "");
}

TEST(SystemInfo, HostFactsMatchTheSystem) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  int64_t kb = 0;
  meminfo >> key >> kb;
  ASSERT_EQ(key, "MemTotal:");
  EXPECT_NEAR(static_cast<double>(SystemInfo::systemMemorySize()), static_cast<double>(kb / 1024), 1.0);
  EXPECT_FALSE(SystemInfo::deviceModel().empty());
  EXPECT_GE(SystemInfo::processorCount(), 1);
  EXPECT_GE(SystemInfo::processorFrequency(), 0);
}

}  // namespace
}  // namespace shell
