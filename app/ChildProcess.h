#pragma once
// A program the shell starts and waits for without blocking its frames: the packer and the
// development servers of `lumora-shell dev`. Its stdout and stderr go to files; it is sent
// SIGTERM when the object goes, and ends with the shell if the shell dies first. Main
// thread only.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell::app {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with `argv`; stdin from /dev/null. Throws std::runtime_error
  // when it cannot start.
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& out,
               const std::filesystem::path& err);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status once it ended (128 + signal when a signal ended it), else nothing.
  std::optional<int> Poll();
  // Waits for the end, at most `seconds`; nothing when it still runs.
  std::optional<int> Wait(double seconds);
  // SIGTERM, then SIGKILL after a grace time; waits for the end.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The program `name` of this build (tools/<name>/<name> beside the shell's folder), then one
// beside the shell, then one on PATH; "" when there is none.
std::filesystem::path FindTool(const std::string& name);

// The whole text of a file ("" when it cannot be read).
std::string ReadText(const std::filesystem::path& file);

}  // namespace shell::app
