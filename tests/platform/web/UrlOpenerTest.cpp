#include "platform/web/UrlOpener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/Settings.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

TEST(UrlOpener, HandsTheAddressToTheCommandAsOneArgument) {
  test::TempDir dir;
  auto script = dir.path() / "open.sh";
  auto out = dir.path() / "opened.txt";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << "'\n";
  chmod(script.c_str(), 0755);
  Settings::Set("platform.openUrlCommand", script.string());
  const std::string url = "https://example.test/a b?x=1&y=$(touch " + (dir.path() / "pwned").string() + ");z";
  EXPECT_TRUE(UrlOpener::Open(url));
  EXPECT_EQ(UrlOpener::LastOpened(), url);
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "1|" + url);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
  // An address that could pass as an option of the command is refused.
  EXPECT_FALSE(UrlOpener::Open("--help"));
  EXPECT_FALSE(UrlOpener::Open(""));
  EXPECT_EQ(UrlOpener::LastOpened(), url);
  Settings::Set("platform.openUrlCommand", "");
}

}  // namespace
}  // namespace shell
