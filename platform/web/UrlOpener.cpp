#include "platform/web/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <vector>

#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"

extern char** environ;

namespace shell {
namespace {
std::mutex g_mutex;
std::string g_last;
}  // namespace

bool UrlOpener::Open(std::string_view url) {
  if (url.empty() || url.front() == '-') {
    EngineLog::Write(LogType::Warning, "OpenURL: refused an address that is empty or starts with '-'");
    return false;
  }
  {
    std::lock_guard lock(g_mutex);
    g_last = url;
  }
  std::string command = Settings::Get("platform.openUrlCommand");
  if (command.empty()) return true;
  // A shell starts the handler in the background and ends at once; the address stays a
  // separate argument and is never parsed as shell text.
  std::string sh = "/bin/sh", dashC = "-c", script = "\"$0\" \"$1\" >/dev/null 2>&1 &", arg(url);
  std::vector<char*> argv = {sh.data(), dashC.data(), script.data(), command.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, sh.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    EngineLog::Write(LogType::Warning, "OpenURL: cannot start " + command);
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return true;
}

std::string UrlOpener::LastOpened() {
  std::lock_guard lock(g_mutex);
  return g_last;
}

}  // namespace shell
