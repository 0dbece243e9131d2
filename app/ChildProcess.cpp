/*
 * Starts other programs with fork and exec, follows them by polling, and finds or reads the files
 * that go with them. Poll reaps the child once and keeps the result in status_; Wait and Stop go
 * through Poll, so they agree on whether it has ended. Nothing is locked, so one thread has to
 * make the calls on an object.
 */
#include "app/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace shell::app {
namespace {

// An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 128 + 15 = 143.
int StatusOf(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& out,
                           const std::filesystem::path& err) {
  // The argument and path strings are built before the fork: in the child, a heap lock held by
  // another thread at that moment would never be released.
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string outPath = out.string(), errPath = err.string();
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv.at(0));
  if (pid == 0) {
    // Only async-signal-safe calls until exec: the shell has threads.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the shell died before prctl took effect, no death signal would come; a changed parent id
    // shows that case.
    if (getppid() != parent) _exit(127);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    // The shell's signal dispositions are not the tool's.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(cargv[0], cargv.data());
    // A failed open or exec reaches the caller as exit status 127 from Poll, not as an exception.
    _exit(127);
  }
  pid_ = pid;
}

ChildProcess::~ChildProcess() { Stop(); }

std::optional<int> ChildProcess::Poll() {
  // A reaped pid may be given to another process, so it is not waited for again.
  if (status_ || pid_ <= 0) return status_;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = StatusOf(st);
  return status_;
}

std::optional<int> ChildProcess::Wait(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!Poll() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return status_;
}

void ChildProcess::Stop() {
  // Polling first keeps the signal from going to a pid that was already reaped.
  if (pid_ <= 0 || Poll()) return;
  kill(pid_, SIGTERM);
  if (!Wait(5)) {
    kill(pid_, SIGKILL);
    Wait(5);
  }
}

std::filesystem::path FindTool(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (const fs::path& p : {self.parent_path().parent_path() / "tools" / name / name, self.parent_path() / name})
      if (fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0) return p;
  }
  if (const char* path = std::getenv("PATH")) {
    std::string dirs = path;
    // With `<=`, a trailing colon still yields its empty last entry, which looks for `name` in the
    // current folder.
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(':', start);
      fs::path p = fs::path(dirs.substr(start, end == std::string::npos ? std::string::npos : end - start)) / name;
      if (fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0) return p;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return {};
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace shell::app
