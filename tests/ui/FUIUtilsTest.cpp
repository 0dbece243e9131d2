// The UI helpers' parts that scripts cannot see for themselves: quitting ends the frame
// loop, and the log console collects lines written on any thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/EngineLog.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"
#include "ui/FUIUtils.h"

namespace shell {
namespace {

TEST(FUIUtilsTest, QuitGameLogsAndEndsTheFrameLoop) {
  test::VirtualEngine ve;
  test::LogCapture log;
  ve.engine().Post([] { FUIUtils::QuitGame(); });
  Engine::RunLimits limits;
  limits.maxFrames = 1000;
  limits.paced = false;
  EXPECT_EQ(ve.engine().Run(limits), 0);
  EXPECT_LT(ve.engine().frameCount(), 5);
  EXPECT_EQ(log.Matching("退出游戏").size(), 1u);
}

TEST(FUIUtilsTest, ConsoleKeepsTheNewestLinesFromAnyThread) {
  EngineLog::SetConsoleEnabled(false);
  FUIUtils::StartLogConsole();
  FUIUtils::StartLogConsole();  // once is enough: lines are not doubled
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 200; ++i) EngineLog::Write(LogType::Log, "w" + std::to_string(t) + " " + std::to_string(i));
    });
  for (auto& w : writers) w.join();
  EngineLog::Write(LogType::Warning, "last");
  auto lines = FUIUtils::GetConsole();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front(), "last");
  FUIUtils::StopLogConsole();
  EngineLog::Write(LogType::Log, "after stop");
  EXPECT_TRUE(FUIUtils::GetConsole().empty());
  EngineLog::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace shell
