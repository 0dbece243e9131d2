#include "platform/host/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/EngineLog.h"
#include "platform/base/Format.h"
#include "platform/host/JavaBridge.h"

namespace shell {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kContextCapacity = 16 * 1024;
constexpr size_t kPathCapacity = 4096;

// Written on the main thread, read by the handler: two buffers, the active one published
// through an atomic index, so the handler never sees a half-written text.
char g_context[2][kContextCapacity];
std::atomic<size_t> g_contextLength[2];
std::atomic<int> g_activeContext{0};
char g_dir[kPathCapacity];
std::atomic<bool> g_installed{false};
std::atomic<int> g_reporting{0};
struct sigaction g_previous[NSIG];
alignas(16) char g_altStack[64 * 1024];

struct Context {
  std::string version, user, device;
  std::vector<std::pair<std::string, std::string>> scene;
};
std::mutex g_contextMutex;
Context g_ctx;

std::string BuildContext(const Context& c) {
  std::string s = "version: " + c.version + "\nuser: " + c.user + "\ndevice: " + c.device + "\n";
  for (auto& [k, v] : c.scene) s += k + ": " + v + "\n";
  return s;
}

void Publish() {
  std::string text = BuildContext(g_ctx);
  int next = 1 - g_activeContext.load();
  size_t n = std::min(text.size(), kContextCapacity);
  std::memcpy(g_context[next], text.data(), n);
  g_contextLength[next].store(n);
  g_activeContext.store(next);
}

// ---- async-signal-safe writing ----------------------------------------------------------

void Put(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}
void Put(int fd, const char* s) { Put(fd, s, std::strlen(s)); }

// Writes `v` in `base` (10 or 16) into `out`; returns the length.
size_t Digits(char* out, uint64_t v, unsigned base) {
  char tmp[24];
  size_t n = 0;
  do {
    tmp[n++] = "0123456789abcdef"[v % base];
    v /= base;
  } while (v);
  for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}
void PutNumber(int fd, uint64_t v, unsigned base = 10) {
  char buf[24];
  Put(fd, buf, Digits(buf, v, base));
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void WriteReport(int sig, const siginfo_t* info) {
  char path[kPathCapacity + 64];
  size_t n = std::strlen(g_dir);
  std::memcpy(path, g_dir, n);
  const char prefix[] = "/crash-";
  std::memcpy(path + n, prefix, sizeof(prefix) - 1);
  n += sizeof(prefix) - 1;
  n += Digits(path + n, static_cast<uint64_t>(time(nullptr)), 10);
  path[n++] = '-';
  n += Digits(path + n, static_cast<uint64_t>(getpid()), 10);
  std::memcpy(path + n, ".txt", 5);
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  Put(fd, "Lumora crash report\nsignal: ");
  PutNumber(fd, static_cast<uint64_t>(sig));
  Put(fd, " (");
  Put(fd, SignalName(sig));
  Put(fd, ")\ncode: ");
  int code = info ? info->si_code : 0;
  if (code < 0) Put(fd, "-");
  PutNumber(fd, static_cast<uint64_t>(code < 0 ? -static_cast<int64_t>(code) : code));
  Put(fd, "\naddress: 0x");
  PutNumber(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
  Put(fd, "\npid: ");
  PutNumber(fd, static_cast<uint64_t>(getpid()));
  Put(fd, "\ntime: ");
  PutNumber(fd, static_cast<uint64_t>(time(nullptr)));
  Put(fd, "\n");
  int active = g_activeContext.load();
  Put(fd, g_context[active], g_contextLength[active].load());
  Put(fd, "backtrace:\n");
  void* frames[64];
  int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, fd);
  Put(fd, "end of report\n");
  ::close(fd);
}

extern "C" void OnFatalSignal(int sig, siginfo_t* info, void* uc) {
  if (g_reporting.exchange(1) == 0) WriteReport(sig, info);
  // Pass the signal on to whoever handled it before us, then die of it.
  const struct sigaction& prev = g_previous[sig];
  if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
    prev.sa_sigaction(sig, info, uc);
  } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler) {
    prev.sa_handler(sig);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

bool CrashReporter::Install(const std::filesystem::path& reportDir) {
  if (g_installed.load()) return true;
  if (JavaBridge::IsRunning()) {
    EngineLog::Write(LogType::Warning, "crash handlers not installed: they must precede the Java VM");
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(reportDir, ec);
  std::string dir = reportDir.string();
  if (dir.empty() || dir.size() >= kPathCapacity || ec) {
    EngineLog::Write(LogType::Warning, FormatText("crash handlers not installed: unusable report directory {0}", dir));
    return false;
  }
  std::memcpy(g_dir, dir.c_str(), dir.size() + 1);
  {
    std::lock_guard lock(g_contextMutex);
    Publish();
  }
  // Load the unwinder now: its first use may allocate, which a signal handler must not.
  void* warm[2];
  backtrace(warm, 2);
  // The handlers run on an alternate stack (a stack overflow leaves none). A thread that has
  // one already (the sanitizers give every thread its own) keeps it: replacing it would make
  // the thread's end release our buffer as if it were theirs.
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE)) {
    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof(g_altStack);
    sigaltstack(&ss, nullptr);
  }
  struct sigaction sa {};
  sa.sa_sigaction = &OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, &g_previous[sig]);
  g_installed.store(true);
  return true;
}

bool CrashReporter::IsInstalled() { return g_installed.load(); }

std::filesystem::path CrashReporter::ReportDir() { return g_installed.load() ? std::filesystem::path(g_dir) : std::filesystem::path(); }

std::filesystem::path CrashReporter::DefaultReportDir(const std::filesystem::path& dataDir) { return dataDir / "crashes"; }

void CrashReporter::SetVersionLabel(std::string_view label) {
  std::lock_guard lock(g_contextMutex);
  g_ctx.version = label;
  Publish();
}

void CrashReporter::SetUserId(std::string_view userId) {
  std::lock_guard lock(g_contextMutex);
  g_ctx.user = userId;
  Publish();
}

void CrashReporter::SetDeviceId(std::string_view deviceId) {
  std::lock_guard lock(g_contextMutex);
  g_ctx.device = deviceId;
  Publish();
}

void CrashReporter::SetSceneData(std::string_view key, std::string_view value) {
  std::lock_guard lock(g_contextMutex);
  for (auto& [k, v] : g_ctx.scene)
    if (k == key) {
      v = value;
      Publish();
      return;
    }
  g_ctx.scene.emplace_back(key, value);
  Publish();
}

void CrashReporter::ClearContext() {
  std::lock_guard lock(g_contextMutex);
  g_ctx = {};
  Publish();
}

std::string CrashReporter::ContextText() {
  std::lock_guard lock(g_contextMutex);
  return BuildContext(g_ctx);
}

bool CrashReporter::ReportException(int category, std::string_view name, std::string_view message,
                                    std::string_view stackTrace) {
  if (!g_installed.load()) return false;
  std::ofstream out(std::filesystem::path(g_dir) / "exceptions.log", std::ios::app | std::ios::binary);
  if (!out) return false;
  out << "exception: " << name << "\ncategory: " << category << "\ntime: " << std::time(nullptr)
      << "\nmessage: " << message << "\n"
      << ContextText() << "stack:\n"
      << stackTrace << (stackTrace.empty() || stackTrace.back() == '\n' ? "" : "\n") << "end of exception\n";
  return static_cast<bool>(out.flush());
}

void CrashReporter::ForceCrash() {
  volatile uintptr_t bad = 16;
  *reinterpret_cast<volatile int*>(bad) = 1;
  __builtin_trap();
}

}  // namespace shell
