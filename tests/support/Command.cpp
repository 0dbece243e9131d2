#include "tests/support/Command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>

extern char** environ;

namespace shell::test {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int StatusOf(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

std::filesystem::path FreshDir() {
  std::random_device rd;
  for (;;) {
    auto p = std::filesystem::temp_directory_path() / ("lumora-cmd-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) return p;
  }
}

pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, copy[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Waits for `pid` until `deadline`; the exit status, or -1 while it still runs.
int WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return StatusOf(st);
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string ShellPath() { return std::string(LUMORA_BINARY_DIR) + "/app/lumora-shell"; }
std::string ToolPath(const std::string& name) { return std::string(LUMORA_BINARY_DIR) + "/tools/" + name + "/" + name; }

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::seconds timeout) {
  BackgroundProcess p(argv);
  CommandResult r;
  if (!p.started()) return r;
  r.status = p.Wait(timeout);
  if (r.status < 0) r.status = p.Stop(SIGKILL);
  r.out = p.Out();
  r.err = p.Err();
  return r;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) : dir_(FreshDir()) {
  pid_ = Spawn(argv, dir_);
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0 && status_ < 0) Stop(SIGTERM);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string BackgroundProcess::Out() const { return ReadAll(dir_ / "stdout"); }
std::string BackgroundProcess::Err() const { return ReadAll(dir_ / "stderr"); }

bool BackgroundProcess::WaitFor(const std::function<bool(const std::string&)>& ready,
                                std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ready(Out() + Err())) return true;
    if (status_ >= 0 || pid_ <= 0) return false;
    if (int st = WaitUntil(pid_, std::chrono::steady_clock::now()); st >= 0) {
      status_ = st;
      return ready(Out() + Err());
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
  if (status_ >= 0 || pid_ <= 0) return status_;
  status_ = WaitUntil(pid_, std::chrono::steady_clock::now() + timeout);
  return status_;
}

int BackgroundProcess::Stop(int sig, std::chrono::milliseconds grace) {
  if (status_ >= 0 || pid_ <= 0) return status_;
  kill(pid_, sig);
  status_ = WaitUntil(pid_, std::chrono::steady_clock::now() + grace);
  if (status_ < 0) {
    kill(pid_, SIGKILL);
    status_ = WaitUntil(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  }
  return status_;
}

}  // namespace shell::test
