#pragma once
// One browser process with its DevTools pipe: started directly (no shell) with an argument
// vector, reading commands on its descriptor 3 and writing replies and events on its
// descriptor 4, its error output in a file, in a process group of its own so that its
// helper processes end with it. Our ends of the pipe are close-on-exec, so no other child
// inherits them: when this process ends in any way, the browser reads the end of its input
// and quits. Main thread only.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shell {

class BrowserProcess {
 public:
  // Starts `binary` with `args` (without the program name). Throws std::runtime_error with
  // the reason when the pipes cannot be made or the program cannot be started.
  static std::unique_ptr<BrowserProcess> Start(const std::filesystem::path& binary,
                                               const std::vector<std::string>& args,
                                               const std::filesystem::path& errorLog);
  // Stops the process (Stop(0)) if it still runs.
  ~BrowserProcess();
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Our ends of the pipe, handed over once (the caller closes them): commands, events.
  int TakeCommandFd() { return std::exchange(commandFd_, -1); }
  int TakeEventFd() { return std::exchange(eventFd_, -1); }

  // Whether the process has ended, without waiting; then kills what is left of its group
  // and reaps it. `how` says how it ended ("exit status 1", "signal 9").
  bool Ended(std::string* how = nullptr);
  // Ends the process: waits up to `graceSeconds` for it to end by itself (it does once its
  // command pipe is closed), then kills its process group, and reaps it.
  void Stop(double graceSeconds);

 private:
  BrowserProcess() = default;
  void Reap();
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string how_;
  int commandFd_ = -1;
  int eventFd_ = -1;
};

}  // namespace shell
