/*
 * Spawns the browser with two pipes to this process, notices when it ends and kills what is left
 * of it. Start settles the child's descriptors, process group and signal state before the spawn
 * and returns an object only if that worked. Ended looks without waiting and Stop waits for a
 * limited time; both lead to Reap, which kills the group before it collects the exit status. Once
 * reaped_ is set, pid_ is not signalled again.
 */
#include "platform/webview/BrowserProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace shell {
namespace {

std::string HowEnded(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// A descriptor moved above the range the child's fds 0..4 use, close-on-exec.
int Lift(int fd) {
  int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return lifted;
}

}  // namespace

std::unique_ptr<BrowserProcess> BrowserProcess::Start(const std::filesystem::path& binary,
                                                      const std::vector<std::string>& args,
                                                      const std::filesystem::path& errorLog) {
  int commands[2], events[2];
  if (pipe2(commands, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (pipe2(events, O_CLOEXEC) != 0) {
    // The error number is saved first because the closes below may change errno.
    const int err = errno;
    ::close(commands[0]);
    ::close(commands[1]);
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(err));
  }
  // The child's ends are lifted so that placing them on 3 and 4 never overwrites one another.
  int childIn = Lift(commands[0]), ourOut = commands[1];
  int ourIn = events[0], childOut = Lift(events[1]);

  std::string program = binary.string();
  std::vector<std::string> argvText;
  argvText.push_back(program);
  argvText.insert(argvText.end(), args.begin(), args.end());
  // Pointers are taken only once argvText is complete: a later push_back could move the strings
  // and leave them dangling.
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // dup2 leaves close-on-exec off on the copy, so 3 and 4 stay open in the browser while the
  // lifted originals close.
  posix_spawn_file_actions_adddup2(&actions, childIn, 3);
  posix_spawn_file_actions_adddup2(&actions, childOut, 4);
  // Nothing else of this process reaches the browser.
  posix_spawn_file_actions_addclosefrom_np(&actions, 5);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 asks for a new group whose id is the child's own pid, which the kill of -pid_ in Reap
  // relies on.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  // Blocked and ignored signals would stay so across exec, so the child starts with none blocked
  // and all at their default action.
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(childIn);
  ::close(childOut);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) {
    ::close(ourOut);
    ::close(ourIn);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  std::unique_ptr<BrowserProcess> p(new BrowserProcess());
  p->pid_ = pid;
  p->commandFd_ = ourOut;
  p->eventFd_ = ourIn;
  return p;
}

BrowserProcess::~BrowserProcess() {
  Stop(0);
  if (commandFd_ >= 0) ::close(commandFd_);
  if (eventFd_ >= 0) ::close(eventFd_);
}

bool BrowserProcess::Ended(std::string* how) {
  if (!reaped_ && pid_ > 0) {
    // Seen without reaping: while the ended browser is not reaped its process id (and so
    // its group id) cannot be reused, so the group may still be killed safely.
    siginfo_t info{};
    const int rc = waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    // info starts zeroed, so si_pid is still 0 when the browser has not ended yet.
    if (rc == 0 && info.si_pid == pid_) {
      Reap();
    } else if (rc < 0 && errno == ECHILD) {
      // The status was already collected elsewhere, so the pid may have been reused and the group
      // is not killed.
      reaped_ = true;
      how_ = "ended";
    }
  }
  if (how) *how = how_;
  return reaped_;
}

void BrowserProcess::Reap() {
  // The group: the browser and the helpers it started. Helpers that outlived it go too.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  how_ = HowEnded(status);
}

void BrowserProcess::Stop(double graceSeconds) {
  if (pid_ <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
  // With a grace of 0 this checks once and goes on to the kill; with 2 s it checks about every 5
  // ms and leaves as soon as the process has ended.
  while (!Ended() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!reaped_) Reap();
}

}  // namespace shell
