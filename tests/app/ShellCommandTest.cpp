// The lumora-shell executable as users run it: options, exit statuses, signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace shell {
namespace {

const std::string kShell = std::string(LUMORA_BINARY_DIR) + "/app/lumora-shell";

struct Result {
  int status = -1;
  std::string err;
};

// Runs the shell with `args`, capturing stderr; `whileRunning` may signal the child.
Result RunShell(const std::vector<std::string>& args,
                const std::function<void(pid_t, const std::string&)>& whileRunning = {}) {
  test::TempDir tmp;
  std::string errPath = (tmp.path() / "stderr.txt").string();
  std::vector<std::string> all{kShell};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  Result r;
  if (posix_spawn(&pid, kShell.c_str(), &fa, nullptr, argv.data(), environ) != 0) return r;
  posix_spawn_file_actions_destroy(&fa);
  if (whileRunning) whileRunning(pid, errPath);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  std::ifstream in(errPath);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

TEST(ShellCommandTest, RunStopsAfterTheFrameLimitAndLogsItsStart) {
  test::TempDir data;
  Result r = RunShell({"run", "--data", data.path().string(), "--frames", "5", "--fast"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("started"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(data.path() / "preferences.db"));
}

// Without the terminal view run writes the log file all the same, in the facade's line
// format, whatever form the console has.
TEST(ShellCommandTest, RunWritesItsLogFileWithoutTheView) {
  test::TempDir data;
  Result r = RunShell({"run", "--data", data.path().string(), "--frames", "3", "--fast", "--no-view", "--log-format",
                       "compact"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::filesystem::path> logs;
  for (const auto& e : std::filesystem::directory_iterator(data.path() / "logs")) logs.push_back(e.path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(game_\d{4}_\d{1,2}_\d{1,2}\.log)")));
  std::ifstream in(logs[0]);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\[\d\d:\d\d:\d\d\.\d{4}\]lumora-shell \S+ started: [^\n]*\n\n={65}\n\n)")))
      << text;
  EXPECT_NE(text.find("lumora-shell stopped after 3 frames"), std::string::npos) << text;
}

// A settings file that is no regular file (a FIFO nobody writes, a directory) is reported
// and skipped; start-up does not wait on it.
TEST(ShellCommandTest, SettingsThatAreNoFileDoNotStopStartUp) {
  for (bool fifo : {true, false}) {
    test::TempDir data;
    auto settings = data.path() / "shell.settings";
    if (fifo)
      ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    else
      std::filesystem::create_directories(settings);
    bool hung = false;
    Result r = RunShell({"run", "--data", data.path().string(), "--frames", "5", "--fast"}, [&](pid_t pid, auto&) {
      siginfo_t info{};
      for (int i = 0; i < 300; ++i) {
        info.si_pid = 0;
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      hung = true;
      kill(pid, SIGKILL);
    });
    EXPECT_FALSE(hung) << (fifo ? "fifo" : "directory");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("settings file unreadable: " + settings.string()), std::string::npos) << r.err;
  }
}

TEST(ShellCommandTest, BadCommandLinesExitWithStatusTwoAndOneLine) {
  test::TempDir data;
  std::filesystem::path file = data.path() / "plain-file";
  std::ofstream(file) << "x";
  const std::vector<std::vector<std::string>> cases = {
      {"run", "--bogus"},
      {"run", "--frames", "many"},
      {"run", "--frames", "99999999999999999999"},
      {"run", "--frames", "-1"},
      {"run", "--seconds", "1e400"},
      {"run", "--seconds", "nan"},
      {"run", "--log-level", "Loud"},
      {"run", "--log-format", "pretty"},
      {"run", "--app", (data.path() / "missing").string()},
      {"run", "--data", (file / "sub").string()},
      {"frobnicate"},
  };
  for (const auto& args : cases) {
    Result r = RunShell(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("lumora-shell: ", 0), 0u) << r.err;
  }
}

TEST(ShellCommandTest, SigtermEndsTheLoopCleanly) {
  test::TempDir data;
  Result r = RunShell({"run", "--data", data.path().string()}, [](pid_t pid, const std::string& errPath) {
    // Signal once the shell has started its loop (its handlers are installed by then).
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(errPath);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("started") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("stopped"), std::string::npos) << r.err;
}

TEST(ShellCommandTest, HelpAndVersion) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--version"}, {"run", "--help"}, {"lua", "--help"}, {"lua", "-h"},
        {"lua-api", "--help"}, {"run", "--fast", "--help"}}) {
    EXPECT_EQ(RunShell(args).status, 0) << args.back();
  }
}

// A script that never returns to the frame loop cannot see the first signal; the second
// one must still end the process.
TEST(ShellCommandTest, SecondSignalEndsAScriptThatNeverReturns) {
  test::TempDir data;
  std::filesystem::path script = data.path() / "spin.lua";
  std::ofstream(script) << "io.stderr:write('spinning\\n') io.stderr:flush() while true do end\n";
  bool ended = false;
  Result r = RunShell({"lua", "--data", (data.path() / "d").string(), script.string()},
                      [&](pid_t pid, const std::string& errPath) {
                        for (int i = 0; i < 400; ++i) {
                          std::ifstream in(errPath);
                          std::string text((std::istreambuf_iterator<char>(in)), {});
                          if (text.find("spinning") != std::string::npos) break;
                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        }
                        kill(pid, SIGTERM);
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        kill(pid, SIGTERM);
                        // Bounded wait without reaping; a shell that survives is killed so the
                        // test fails instead of hanging.
                        for (int i = 0; i < 300 && !ended; ++i) {
                          siginfo_t info{};
                          if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                            ended = true;
                          else
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        }
                        if (!ended) kill(pid, SIGKILL);
                      });
  EXPECT_TRUE(ended);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
}

}  // namespace
}  // namespace shell
