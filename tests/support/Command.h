#pragma once
// The project's programs as the tests run them: a command with its output captured, or a
// program (a server) running in the background until the test stops it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shell::test {

// The built lumora-shell, or a tool of tools/<name>/<name>.
std::string ShellPath();
std::string ToolPath(const std::string& name);

struct CommandResult {
  int status = -1;  // exit status; 128 + signal when killed by one; -1 when it could not start
  std::string out;
  std::string err;
};

// Runs argv[0] with argv, stdin from /dev/null; killed (status 128 + SIGKILL) after `timeout`.
CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::seconds timeout = std::chrono::seconds(90));

// A program running in the background with stdout and stderr going to files; the destructor
// ends it (SIGTERM, then SIGKILL) when the test has not.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string Out() const;
  std::string Err() const;
  // Waits until `ready(stdout + stderr)` holds; false when the process ended or time ran out.
  bool WaitFor(const std::function<bool(const std::string&)>& ready,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Sends `sig` and waits for the end (SIGKILL after `grace`); returns the exit status as
  // RunCommand reports it.
  int Stop(int sig, std::chrono::milliseconds grace = std::chrono::seconds(10));
  // Waits for the end by itself; -1 when it did not end within `timeout`.
  int Wait(std::chrono::milliseconds timeout);

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace shell::test
