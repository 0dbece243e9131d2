#include "platform/base/EngineLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {
namespace {

struct Entry {
  std::string condition;
  std::string stackTrace;
  LogType type;
};

// Records every engine log message while alive.
class Recorder {
 public:
  Recorder() {
    id_ = EngineLog::AddHook([this](const std::string& c, const std::string& s, LogType t) {
      std::lock_guard lock(mutex_);
      entries_.push_back({c, s, t});
    });
  }
  ~Recorder() { EngineLog::RemoveHook(id_); }
  std::vector<Entry> Entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  int id_;
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

TEST(EngineLogTest, HooksGetMessagesWithStackTracesForErrorsOnly) {
  Recorder rec;
  EngineLog::Write(LogType::Log, "plain");
  EngineLog::Write(LogType::Error, "broken");
  EngineLog::Write(LogType::Warning, "given", "frame one\n");
  auto e = rec.Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].condition, "plain");
  EXPECT_EQ(e[0].type, LogType::Log);
  EXPECT_TRUE(e[0].stackTrace.empty());
  EXPECT_EQ(e[1].type, LogType::Error);
  EXPECT_NE(e[1].stackTrace.find('\n'), std::string::npos);
  EXPECT_EQ(e[2].stackTrace, "frame one\n");
}

TEST(EngineLogTest, RemovedHookIsNotCalled) {
  int calls = 0;
  int id = EngineLog::AddHook([&](const std::string&, const std::string&, LogType) { ++calls; });
  EngineLog::Write(LogType::Log, "one");
  EngineLog::RemoveHook(id);
  EngineLog::RemoveHook(id);  // unknown ids are ignored
  EngineLog::Write(LogType::Log, "two");
  EXPECT_EQ(calls, 1);
}

TEST(EngineLogTest, HookThatLogsDoesNotDeadlockOrLoop) {
  Recorder rec;
  // Echoes every message it sees; its echoes reach the other hooks once, and are not echoed again.
  int id = EngineLog::AddHook([](const std::string& c, const std::string&, LogType) {
    EngineLog::Write(LogType::Warning, "echo " + c);
  });
  EngineLog::Write(LogType::Log, "first");
  EngineLog::RemoveHook(id);
  auto e = rec.Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].condition, "first");
  EXPECT_EQ(e[1].condition, "echo first");
  EXPECT_EQ(e[1].type, LogType::Warning);
}

TEST(EngineLogTest, HooksMayAddAndRemoveHooksWhileCalled) {
  std::vector<std::string> seen;
  int inner = 0;
  int outer = 0;
  outer = EngineLog::AddHook([&](const std::string& c, const std::string&, LogType) {
    seen.push_back("outer " + c);
    if (inner == 0) {
      inner = EngineLog::AddHook([&](const std::string& c2, const std::string&, LogType) { seen.push_back("inner " + c2); });
    }
    EngineLog::RemoveHook(outer);
  });
  EngineLog::Write(LogType::Log, "a");
  EngineLog::Write(LogType::Log, "b");
  EngineLog::RemoveHook(inner);
  EXPECT_EQ(seen, (std::vector<std::string>{"outer a", "inner b"}));
}

TEST(EngineLogTest, ThrowingHookDoesNotStopOthers) {
  Recorder rec;
  int id = EngineLog::AddHook([](const std::string&, const std::string&, LogType) { throw std::runtime_error("bad hook"); });
  Recorder after;
  EngineLog::Write(LogType::Log, "x");
  EngineLog::RemoveHook(id);
  EXPECT_EQ(rec.Entries().size(), 1u);
  EXPECT_EQ(after.Entries().size(), 1u);
}

TEST(EngineLogTest, HooksAreSerialisedAcrossThreads) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> calls{0};
  int id = EngineLog::AddHook([&](const std::string&, const std::string&, LogType) {
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    calls.fetch_add(1);
    inside.fetch_sub(1);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 300; ++i) EngineLog::Write(LogType::Log, "m");
    });
  }
  for (auto& th : threads) th.join();
  EngineLog::RemoveHook(id);
  EXPECT_EQ(calls.load(), 6 * 300);
  EXPECT_EQ(overlaps.load(), 0);
}

[[gnu::noinline]] std::string CaptureHere(int skip) { return EngineLog::CaptureStackTrace(skip); }

TEST(EngineLogTest, StackTraceHasOneFramePerLineAndHonoursSkip) {
  std::string all = CaptureHere(0);
  std::string skipped = CaptureHere(1);
  auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
  EXPECT_GE(lines(all), 3);
  EXPECT_EQ(lines(all), lines(skipped) + 1);
  EXPECT_EQ(all.find("CaptureStackTrace"), std::string::npos);
  // Names are demangled.
  EXPECT_EQ(all.find("_ZN"), std::string::npos) << all;
}

}  // namespace
}  // namespace shell
