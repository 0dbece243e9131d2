#include "platform/host/CrashReporter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The crashing child: runs only when started by the test below, with the way to crash.
TEST(CrashReporterChild, Crash) {
  const char* dir = std::getenv("LUMORA_CRASH_DIR");
  const char* how = std::getenv("LUMORA_CRASH_HOW");
  if (!dir || !how) GTEST_SKIP() << "started only as the crashing child";
  ASSERT_TRUE(CrashReporter::Install(dir));
  CrashReporter::SetVersionLabel("1.2.3-1.2.7");
  CrashReporter::SetUserId("role-42");
  CrashReporter::SetDeviceId("device-9");
  CrashReporter::SetSceneData("AccountId", "acc-7");
  CrashReporter::SetSceneData("serverId", "3");
  CrashReporter::SetSceneData("AccountId", "acc-8");  // replaces, keeps its place
  std::string kind = how;
  if (kind == "segv") CrashReporter::ForceCrash();
  if (kind == "abort") std::abort();
  if (kind == "fpe") std::raise(SIGFPE);
  FAIL() << "still alive";
}

struct Child {
  pid_t pid = 0;
  int status = 0;
  std::filesystem::path report;
};

Child RunCrashingChild(const std::filesystem::path& dir, const std::string& how) {
  test::ChildResult r = test::RunTestInChild("CrashReporterChild.Crash", {"LUMORA_CRASH_DIR=" + dir.string(), "LUMORA_CRASH_HOW=" + how});
  Child c{r.pid, r.status, {}};
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().filename().string().starts_with("crash-")) c.report = entry.path();
  return c;
}

TEST(CrashReporter, CrashingChildWritesAReportAndDiesOfTheSignal) {
  struct Case {
    const char* how;
    int signal;
    const char* name;
    const char* frame;  // a function the backtrace must show
  };
  for (const Case& k : {Case{"segv", SIGSEGV, "SIGSEGV", "ForceCrash"}, Case{"abort", SIGABRT, "SIGABRT", "(abort+"},
                        Case{"fpe", SIGFPE, "SIGFPE", "(gsignal+"}}) {
    SCOPED_TRACE(k.how);
    test::TempDir dir;
    Child c = RunCrashingChild(dir.path() / "crashes", k.how);
    ASSERT_TRUE(WIFSIGNALED(c.status)) << "status " << c.status;
    EXPECT_EQ(WTERMSIG(c.status), k.signal);
    ASSERT_FALSE(c.report.empty()) << "no report written";
    EXPECT_TRUE(c.report.filename().string().ends_with("-" + std::to_string(c.pid) + ".txt")) << c.report;
    std::string text = ReadAll(c.report);
    EXPECT_NE(text.find("signal: " + std::to_string(k.signal) + " (" + k.name + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("version: 1.2.3-1.2.7\nuser: role-42\ndevice: device-9\nAccountId: acc-8\nserverId: 3\n"),
              std::string::npos)
        << text;
    if (std::string(k.how) == "segv") {
      EXPECT_NE(text.find("address: 0x10\n"), std::string::npos) << text;
    }
    // The backtrace names the frames that led to the crash.
    EXPECT_NE(text.find("backtrace:\n"), std::string::npos);
    EXPECT_NE(text.find(k.frame), std::string::npos) << text;
    EXPECT_NE(text.find("testing4Test3Run"), std::string::npos) << text;
    EXPECT_NE(text.find("end of report\n"), std::string::npos);
  }
}

TEST(CrashReporter, ReportedExceptionsAppendWithTheContext) {
  test::TempDir dir;
  ASSERT_TRUE(CrashReporter::Install(dir.path()));
  CrashReporter::ClearContext();
  CrashReporter::SetVersionLabel("v");
  ASSERT_TRUE(CrashReporter::ReportException(6, "Lua Exception", "boom", "stack 1\nstack 2"));
  ASSERT_TRUE(CrashReporter::ReportException(6, "Title", "second", ""));
  std::string log = ReadAll(dir.path() / "exceptions.log");
  EXPECT_EQ(log.substr(0, log.find("time:")), "exception: Lua Exception\ncategory: 6\n");
  EXPECT_NE(log.find("message: boom\nversion: v\nuser: \ndevice: \nstack:\nstack 1\nstack 2\nend of exception\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("exception: Title\n"), std::string::npos);
  CrashReporter::ClearContext();
}

}  // namespace
}  // namespace shell
