#pragma once
// Runs one test of the current test executable in a child process (for code that must
// crash), with extra environment variables; the sanitizers leave the fatal signals to the
// code under test there.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace shell::test {

struct ChildResult {
  pid_t pid = 0;
  int status = 0;  // as waitpid reports it
};

inline ChildResult RunTestInChild(const std::string& testName, const std::vector<std::string>& extraEnv) {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + testName;
  std::vector<std::string> env = extraEnv;
  env.push_back("ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigfpe=0:detect_leaks=0");
  env.push_back("UBSAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigfpe=0");
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (!v.starts_with("ASAN_OPTIONS=") && !v.starts_with("UBSAN_OPTIONS=")) env.emplace_back(v);
  }
  std::vector<char*> argv = {exe.data(), filter.data(), nullptr};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ChildResult r;
  if (posix_spawn(&r.pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) waitpid(r.pid, &r.status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

}  // namespace shell::test
