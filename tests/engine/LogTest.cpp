#include "engine/Log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/scene/Application.h"
#include "tests/support/LogCapture.h"

namespace shell {

// Outside the anonymous namespace so the executable exports its name to stack lookups.
[[gnu::noinline]] int LogTestCallerOfLogErrorWithStack() {
  Log::LogErrorWithStack("from deep", 2);
  return 1;  // not a tail call: this frame stays on the stack
}

namespace {

using test::LogCapture;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetLogLevel(LogLevel::Info);
    Log::SetStageProvider(nullptr);
  }
  void TearDown() override {
    Log::SetLogLevel(LogLevel::Info);
    Log::SetStageProvider(nullptr);
    Log::SetIsLogFile(false);
  }
  // The message part of a stamped line.
  static std::string Body(const std::string& line) {
    size_t close = line.find(']');
    size_t rule = line.rfind("\n\n=");
    return line.substr(close + 1, rule - close - 1);
  }
  LogCapture capture;
};

enum class Op { Trace, Debug, Info, Warning, Error };

void Call(Op op, const char* text) {
  switch (op) {
    case Op::Trace: Log::Trace(text); break;
    case Op::Debug: Log::Debug(text); break;
    case Op::Info: Log::Info(text); break;
    case Op::Warning: Log::Warning(text); break;
    case Op::Error: Log::Error(text); break;
  }
}

TEST_F(LogTest, LevelFilterAndChannels) {
  struct Row {
    Op op;
    LogType channel;
    LogLevel highestLevelThatWrites;
  };
  const Row rows[] = {
      {Op::Trace, LogType::Warning, LogLevel::Trace},
      {Op::Debug, LogType::Log, LogLevel::Debug},
      {Op::Info, LogType::Log, LogLevel::Info},
      {Op::Warning, LogType::Warning, LogLevel::Warning},
      {Op::Error, LogType::Error, LogLevel::Error},
  };
  for (LogLevel level : {LogLevel::All, LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error}) {
    Log::SetLogLevel(level);
    EXPECT_EQ(Log::GetLogLevel(), level);
    for (const Row& r : rows) {
      capture.Clear();
      Call(r.op, "probe");
      auto got = capture.Matching("probe");
      bool expected = level <= r.highestLevelThatWrites;
      ASSERT_EQ(got.size(), expected ? 1u : 0u) << "level " << int(level) << " op " << int(r.op);
      if (expected) {
        EXPECT_EQ(got[0].type, r.channel) << "op " << int(r.op);
      }
    }
  }
}

TEST_F(LogTest, LineCarriesTimeStampAndRule) {
  Log::Info("hello");
  auto got = capture.Matching("hello");
  ASSERT_EQ(got.size(), 1u);
  std::regex line(R"(^\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{4}\]hello\n\n={65}\n\n$)");
  EXPECT_TRUE(std::regex_match(got[0].condition, line)) << got[0].condition;
  EXPECT_TRUE(std::regex_match(Log::FormatLine("x"), std::regex(R"(^\[\d\d:\d\d:\d\d\.\d{4}\]x\n\n={65}\n\n$)")));
}

TEST_F(LogTest, ArgumentListDecidesWhetherTextIsFormatted) {
  Log::Info("raw {0} {{ }");  // no argument list: unchanged
  Log::Info("empty {{list}}", std::span<const FormatArg>{});
  Log::Info("{0}+{1}={2:F1}", 1, 2, 3.0);
  Log::Warning("warn {0}", "x");
  auto e = capture.Entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(Body(e[0].condition), "raw {0} {{ }");
  EXPECT_EQ(Body(e[1].condition), "empty {list}");
  EXPECT_EQ(Body(e[2].condition), "1+2=3.0");
  EXPECT_EQ(Body(e[3].condition), "warn x");
  // Formatting an empty list still checks the text.
  EXPECT_THROW(Log::Info("needs {0}", std::span<const FormatArg>{}), FormatError);
  const std::string parts[] = {"a", "b", "c"};
  Log::Logs(parts);
  EXPECT_EQ(capture.Matching("a, b, c").size(), 1u);
}

TEST_F(LogTest, ErrorCarriesCallerLocationAndReachesConsoleAndListeners) {
  std::vector<std::string> events;
  int id = Log::AddErrorListener([&](const std::string& t) { events.push_back(t); });
  ::testing::internal::CaptureStdout();
  const int line = __LINE__ + 1;
  Log::Error("boom {0}", 7);
  std::string console = ::testing::internal::GetCapturedStdout();
  Log::RemoveErrorListener(id);
  Log::LogError("after removal");

  std::ostringstream where;
  where << "[ERROR]boom 7\n\n" << __FILE__ << ":" << line << "\t";
  auto got = capture.Matching("boom");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, LogType::Error);
  EXPECT_EQ(Body(got[0].condition).rfind(where.str(), 0), 0u) << got[0].condition;
  EXPECT_NE(got[0].condition.find(":" + std::to_string(line) + "\tTestBody"), std::string::npos);  // the method
  EXPECT_FALSE(got[0].stackTrace.empty());
  EXPECT_EQ(console.rfind(where.str(), 0), 0u) << console;
  EXPECT_EQ(events, std::vector<std::string>{"boom 7"});
}

// A muted log (the fuzz targets mute it) drops every line: nothing on either console and
// nothing to hooks; unmuted, the same calls are heard again.
TEST_F(LogTest, MutedLogDropsEverything) {
  const bool console = EngineLog::ConsoleEnabled();
  EngineLog::SetConsoleEnabled(true);
  for (bool muted : {true, false}) {
    SCOPED_TRACE(muted);
    capture.Clear();
    EngineLog::SetMuted(muted);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Log::Error("muted error {0}", 1);
    Log::Warning("muted warning");
    Log::Info("muted info");
    EngineLog::Write(LogType::Error, "muted engine error");
    EngineLog::WriteProcessConsole("muted raw line");
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EngineLog::SetMuted(false);
    EXPECT_EQ(out.empty(), muted) << out;
    EXPECT_EQ(err.empty(), muted) << err;
    EXPECT_EQ(capture.Entries().empty(), muted);
    EXPECT_EQ(capture.Matching("muted engine error").size(), muted ? 0u : 1u);
  }
  EngineLog::SetConsoleEnabled(console);
}

TEST_F(LogTest, ListenerThatLogsAnErrorDoesNotReenter) {
  int calls = 0;
  int id = Log::AddErrorListener([&](const std::string&) {
    ++calls;
    Log::Error("listener error");
  });
  ::testing::internal::CaptureStdout();
  Log::Error("first");
  ::testing::internal::GetCapturedStdout();
  Log::RemoveErrorListener(id);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(capture.Matching("listener error").size(), 1u);
}

TEST_F(LogTest, ProductionStageKeepsOnlyErrors) {
  Log::SetLogLevel(LogLevel::All);
  Log::SetStageProvider([] { return std::string("Product_gp"); });
  EXPECT_TRUE(Log::IsProduction());
  ::testing::internal::CaptureStdout();
  for (Op op : {Op::Trace, Op::Debug, Op::Info, Op::Warning, Op::Error}) Call(op, "staged");
  ::testing::internal::GetCapturedStdout();
  auto got = capture.Matching("staged");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, LogType::Error);
  EXPECT_NE(got[0].condition.find(__FILE__), std::string::npos);

  Log::SetStageProvider([] { return std::string("Test"); });
  EXPECT_FALSE(Log::IsProduction());
  Log::Info("test stage");
  EXPECT_EQ(capture.Matching("test stage").size(), 1u);
}

TEST_F(LogTest, CheckAndAssert) {
  int value = 1;
  ::testing::internal::CaptureStdout();
  Log::Check(&value);
  Log::Check(nullptr);
  const FormatArg args[] = {"player"};
  Log::Check(nullptr, "{0} missing", args);
  EXPECT_EQ(capture.Matching("[!!!]").size(), 2u);
  EXPECT_EQ(capture.Matching("[!!!][Check Null] Failed!").size(), 1u);
  EXPECT_EQ(capture.Matching("[!!!]player missing").size(), 1u);

  Log::Assert(true);
  Log::Assert(1);
  Log::Assert(5LL);
  Log::Assert(static_cast<const void*>(&value));
  EXPECT_TRUE(capture.Matching("Assertion Failed!").empty());

  const int line = __LINE__ + 2;
  try {
    Log::Assert(false);
    ADD_FAILURE() << "no throw";
  } catch (const AssertError& e) {
    EXPECT_STREQ(e.what(), "Assert");
  }
  EXPECT_THROW(Log::Assert(0), AssertError);
  EXPECT_THROW(Log::Assert(0LL), AssertError);
  EXPECT_THROW(Log::Assert(static_cast<const void*>(nullptr)), AssertError);
  ::testing::internal::GetCapturedStdout();
  auto asserts = capture.Matching("Assertion Failed!");
  ASSERT_EQ(asserts.size(), 4u);
  EXPECT_NE(asserts[0].condition.find(std::string(__FILE__) + ":" + std::to_string(line) + "\t"), std::string::npos)
      << asserts[0].condition;
}

TEST_F(LogTest, ExceptionsAndStackDepth) {
  ::testing::internal::CaptureStdout();
  try {
    try {
      throw std::runtime_error("inner cause");
    } catch (...) {
      std::throw_with_nested(std::logic_error("outer {braces}"));
    }
  } catch (const std::exception& e) {
    Log::LogException(e);
  }
  LogTestCallerOfLogErrorWithStack();
  ::testing::internal::GetCapturedStdout();
  auto ex = capture.Matching("Exception: outer {braces} InnerException: inner cause , ");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].type, LogType::Error);
  auto deep = capture.Matching("[ERROR]from deep");
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_NE(deep[0].condition.find("LogTestCallerOfLogErrorWithStack"), std::string::npos) << deep[0].condition;
}

TEST_F(LogTest, CallbacksFromSeveralThreads) {
  std::atomic<int> seen{0};
  int id = Log::AddLogCallback([&](const std::string& c, const std::string&, LogType) {
    if (c.find("threaded") != std::string::npos) seen.fetch_add(1);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Log::LogConsole_MultiThread("threaded {0}/{1}", t, i);
    });
  for (auto& th : threads) th.join();
  Log::RemoveLogCallback(id);
  Log::Info("threaded after removal");
  EXPECT_EQ(seen.load(), 800);
  EXPECT_EQ(capture.Matching("threaded").size(), 801u);
}

// The console in both forms: compact lines carry time, level and message on one line (an
// error's location follows indented, and it is not repeated on stdout); in both forms lines
// written straight to the engine log are held to the facade's level.
TEST_F(LogTest, ConsoleFormsAndTheLevelOfEngineLines) {
  struct Restore {
    ~Restore() {
      Log::SetConsole(Log::ConsoleForm::Full);
      EngineLog::SetConsoleFormatter(nullptr);
    }
  } restore;
  const bool enabled = EngineLog::ConsoleEnabled();
  EngineLog::SetConsoleEnabled(true);
  Log::SetConsole(Log::ConsoleForm::Compact);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  Log::Info("hello {0}", "world");
  Log::Debug("below the level");
  EngineLog::Write(LogType::Log, "engine banner");
  Log::Trace("not shown");
  const int line = __LINE__ + 1;
  Log::Error("it broke");
  Log::SetLogLevel(LogLevel::Trace);
  Log::Trace("a trace");
  Log::SetLogLevel(LogLevel::Warning);
  EngineLog::Write(LogType::Log, "engine line below Warning");
  EngineLog::Write(LogType::Warning, "engine warning\nsecond line");
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  const std::string t = R"(\d\d:\d\d:\d\d\.\d{4} )";
  const std::regex expected("^" + t + "Info    hello world\n" + t + "Info    engine banner\n" + t +
                            "Error   it broke\n    [^\n]*LogTest\\.cpp:" + std::to_string(line) + " [^\n]*\n" + t +
                            "Trace   a trace\n" + t + "Warning engine warning\n    second line\n$");
  EXPECT_TRUE(std::regex_match(err, expected)) << err;
  EXPECT_EQ(out, "") << "the compact console shows an error once";

  Log::SetConsole(Log::ConsoleForm::Full);
  Log::SetLogLevel(LogLevel::Error);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  EngineLog::Write(LogType::Warning, "engine warning under Error");
  Log::Error("full error");
  out = ::testing::internal::GetCapturedStdout();
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("engine warning under Error"), std::string::npos) << err;
  EXPECT_EQ(err.rfind("[Error] [", 0), 0u) << err;
  EXPECT_NE(err.find("]" "[ERROR]full error\n\n"), std::string::npos) << err;
  EXPECT_EQ(out.rfind("[ERROR]full error", 0), 0u) << "the full form keeps the process console line";
  EngineLog::SetConsoleEnabled(enabled);
}

// The compact text of single messages, as the console formatter makes it.
TEST_F(LogTest, CompactLines) {
  struct Row {
    LogType type;
    std::string message;
    LogLevel level;
    const char* expected;
  } rows[] = {
      {LogType::Log, "[12:00:01.0042]plain" + std::string("\n\n") + std::string(65, '=') + "\n\n", LogLevel::Debug,
       "12:00:01.0042 Debug   plain\n"},
      {LogType::Error, "[23:59:59.9999][ERROR]bad\n\nmain.lua:3\tOnUpdate\n\n" + std::string(65, '=') + "\n\n",
       LogLevel::Error, "23:59:59.9999 Error   bad\n    main.lua:3 OnUpdate\n"},
      {LogType::Warning, "[00:00:00.0000]stack traceback:\n\t[C]: in ?\r\n", LogLevel::Warning,
       "00:00:00.0000 Warning stack traceback:\n     [C]: in ?\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(Log::CompactLine(row.type, row.message, row.level), row.expected);
}

class LogFileTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    oldApp_ = Application::streamingAssetsPath();
    oldData_ = Application::persistentDataPath();
    data_ = std::filesystem::temp_directory_path() / ("lumora_log_" + std::to_string(::getpid()));
    std::filesystem::remove_all(data_);
    Application::SetPaths(oldApp_, data_);
  }
  void TearDown() override {
    LogTest::TearDown();
    Application::SetPaths(oldApp_, oldData_);
    std::filesystem::remove_all(data_);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path oldApp_, oldData_, data_;
};

TEST_F(LogFileTest, DailyFileNameAndWrites) {
  EXPECT_EQ(Log::GetLogPath(2026, 3, 5), (data_ / "logs/game_2026_3_5.log").string());
  EXPECT_EQ(Log::GetLogPath(2026, 11, 25), (data_ / "logs/game_2026_11_25.log").string());

  const std::string today = Log::GetLogPath();
  EXPECT_FALSE(Log::HasLogFile());
  EXPECT_TRUE(Log::LogToFile("new\n", false));  // creates the directory and the file
  EXPECT_TRUE(Log::HasLogFile());
  EXPECT_FALSE(Log::LogToFile("again\n", false));  // exists: a fresh write fails
  EXPECT_TRUE(Log::LogToFile("one\n"));
  EXPECT_TRUE(Log::LogToFile("two\n", true));
  EXPECT_EQ(Read(today), "new\none\ntwo\n");
}

TEST_F(LogFileTest, MirrorWritesEachEngineMessageOnce) {
  const std::string today = Log::GetLogPath();
  Log::SetIsLogFile(true);
  Log::SetIsLogFile(true);  // setting twice does not subscribe twice
  EXPECT_TRUE(Log::IsLogFile());
  Log::Info("mirrored line");
  EngineLog::Write(LogType::Warning, "engine direct", "trace-text\n");
  Log::SetIsLogFile(false);
  Log::Info("not mirrored");
  std::string text = Read(today);
  std::regex mirrored(R"(^\[[^\]]+\]mirrored line\n\n={65}\n\n\n\nengine directtrace-text\n\n\n$)");
  EXPECT_TRUE(std::regex_match(text, mirrored)) << text;
  EXPECT_EQ(text.find("not mirrored"), std::string::npos);
}

}  // namespace
}  // namespace shell
