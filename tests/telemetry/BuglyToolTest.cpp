// The crash reporter as launch sets it up: a child process initialises it, reports two
// script errors and crashes; its report and exception log carry the version label and the
// player context.
#include "telemetry/BuglyTool.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/scene/Application.h"
#include "resources/KResourceModule.h"
#include "sdk/InitSdk.h"
#include "telemetry/ReportExtrasData.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JvmTest.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

TEST(BuglyToolChild, InitReportAndCrash) {
  const char* app = std::getenv("LUMORA_APP_AREA");
  const char* doc = std::getenv("LUMORA_DOC_AREA");
  if (!app || !doc) GTEST_SKIP() << "started only as the crashing child";
  test::DisableJvm();
  Application::SetPaths(app, doc);
  KResourceModule::Reset();
  KResourceModule::Instance();
  BuglyTool::Instance().InitBuglySDK();
  ReportExtrasData::SetAccountId("acc-1");
  ReportExtrasData::SetRoleId("role-1");
  ReportExtrasData::ServerId = "9";
  BuglyTool::Instance().ReportLuaException("boom", "main.lua:3: in function 'f'");
  BuglyTool::Instance().ReportLuaError("Title", "bad value", "main.lua:9");
  Lumora::InitSdk::ForceCrash();
}

TEST(BuglyTool, CrashReportCarriesTheVersionLabelAndPlayerContext) {
  test::TempDir root;
  auto app = root.path() / "app", doc = root.path() / "doc";
  test::WriteText(app / "version.txt", "1.0.0\n");
  test::WriteText(doc / "version.txt", "1.0.5");
  test::ChildResult child =
      test::RunTestInChild("BuglyToolChild.InitReportAndCrash", {"LUMORA_APP_AREA=" + app.string(), "LUMORA_DOC_AREA=" + doc.string()});
  ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
  EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
  std::filesystem::path report;
  for (auto& e : std::filesystem::directory_iterator(doc / "crashes"))
    if (e.path().filename().string().starts_with("crash-")) report = e.path();
  ASSERT_FALSE(report.empty());
  std::string text = test::ReadText(report);
  EXPECT_NE(text.find("signal: 11 (SIGSEGV)"), std::string::npos) << text;
  EXPECT_NE(text.find("version: 1.0.0-1.0.5\nuser: role-1\ndevice: \n"), std::string::npos) << text;
  EXPECT_NE(text.find("AccountId: acc-1\nserverId: 9\nPlayerId: role-1\nGameVersion: "), std::string::npos) << text;
  EXPECT_NE(text.find("ForceCrash"), std::string::npos) << text;
  std::string exceptions = test::ReadText(doc / "crashes" / "exceptions.log");
  EXPECT_NE(exceptions.find("exception: Lua Exception\ncategory: 6\n"), std::string::npos) << exceptions;
  EXPECT_NE(exceptions.find("message: boom\n"), std::string::npos);
  EXPECT_NE(exceptions.find("main.lua:3: in function 'f'"), std::string::npos);
  EXPECT_NE(exceptions.find("exception: Title\ncategory: 6\n"), std::string::npos);
}

}  // namespace
}  // namespace shell
