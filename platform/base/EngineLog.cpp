#include "platform/base/EngineLog.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace shell {
namespace {

struct HookEntry {
  int id;
  EngineLog::Hook hook;
};
using HookList = std::vector<HookEntry>;

struct Pending {
  std::string condition;
  std::string stackTrace;
  LogType type;
};

struct LogState {
  // Serialises hook dispatch and guards `hooks`. A thread inside dispatch already holds it.
  std::mutex dispatch;
  std::shared_ptr<const HookList> hooks = std::make_shared<HookList>();
  std::atomic<size_t> hookCount{0};  // lets writers skip the lock when nobody listens
  int nextId = 1;
  std::mutex console;
  EngineLog::ConsoleFormatter formatter;  // guarded by `console`
  std::atomic<bool> consoleEnabled{true};
  std::atomic<bool> processConsoleEnabled{true};
  std::atomic<bool> muted{false};
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: threads may log during exit
  return *state;
}

// Per-thread dispatch depth: 0 outside hooks, 1 inside a hook, 2 while replaying messages
// that hooks wrote. Messages written at depth 1 are replayed after the hooks return;
// messages written at depth 2 reach only the console, so a hook that always logs cannot loop.
thread_local int tDepth = 0;
thread_local std::deque<Pending>* tPending = nullptr;

void WriteConsole(LogType type, std::string_view message) {
  LogState& s = State();
  if (!s.consoleEnabled.load(std::memory_order_relaxed)) return;
  std::string line;
  std::lock_guard lock(s.console);
  if (s.formatter) {
    bool shown = false;
    try {
      shown = s.formatter(type, message, line);
    } catch (...) {
      line = "console formatter threw\n";
      shown = true;
    }
    if (!shown) return;
  } else {
    line.reserve(message.size() + 16);
    line += '[';
    line += LogTypeName(type);
    line += "] ";
    line += message;
  }
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void CallHooks(const HookList& hooks, const std::string& condition, const std::string& stackTrace, LogType type) {
  for (const HookEntry& e : hooks) {
    try {
      e.hook(condition, stackTrace, type);
    } catch (const std::exception& ex) {
      WriteConsole(LogType::Exception, std::string("log hook threw: ") + ex.what());
    } catch (...) {
      WriteConsole(LogType::Exception, "log hook threw");
    }
  }
}

void Dispatch(std::string condition, std::string stackTrace, LogType type) {
  if (tDepth >= 2) return;
  if (tDepth == 1) {
    tPending->push_back(Pending{std::move(condition), std::move(stackTrace), type});
    return;
  }
  LogState& s = State();
  if (s.hookCount.load(std::memory_order_acquire) == 0) return;
  std::lock_guard lock(s.dispatch);
  std::deque<Pending> pending;
  tPending = &pending;
  tDepth = 1;
  std::shared_ptr<const HookList> hooks = s.hooks;  // hooks may add or remove hooks
  CallHooks(*hooks, condition, stackTrace, type);
  tDepth = 2;
  while (!pending.empty()) {
    Pending p = std::move(pending.front());
    pending.pop_front();
    hooks = s.hooks;
    CallHooks(*hooks, p.condition, p.stackTrace, p.type);
  }
  tDepth = 0;
  tPending = nullptr;
}

// Runs `fn` with the hook list lock held, or directly when this thread is inside dispatch.
template <class Fn>
void WithHooks(Fn&& fn) {
  LogState& s = State();
  if (tDepth > 0) {
    fn(s);
    return;
  }
  std::lock_guard lock(s.dispatch);
  fn(s);
}

std::string Demangle(const char* symbol) {
  // backtrace_symbols form: "module(mangled+0x1f) [0x4005d0]"
  std::string text(symbol);
  size_t open = text.find('(');
  size_t plus = text.find('+', open == std::string::npos ? 0 : open);
  size_t close = text.find(')', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return text;
  std::string module = text.substr(0, open);
  size_t slash = module.rfind('/');
  if (slash != std::string::npos) module = module.substr(slash + 1);
  size_t nameEnd = plus != std::string::npos && plus < close ? plus : close;
  std::string mangled = text.substr(open + 1, nameEnd - open - 1);
  std::string offset = nameEnd < close ? text.substr(nameEnd, close - nameEnd) : std::string();
  std::string name;
  if (!mangled.empty()) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    name = status == 0 && d ? d : mangled;
    std::free(d);
  } else {
    name = "??";
  }
  return name + " (" + module + offset + ")";
}

}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

void EngineLog::Write(LogType type, std::string_view message) {
  if (State().muted.load(std::memory_order_relaxed)) return;
  bool withStack = type == LogType::Error || type == LogType::Assert || type == LogType::Exception;
  Write(type, message, withStack ? CaptureStackTrace(1) : std::string());
}

void EngineLog::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  if (State().muted.load(std::memory_order_relaxed)) return;
  WriteConsole(type, message);
  Dispatch(std::string(message), std::string(stackTrace), type);
}

int EngineLog::AddHook(Hook hook) {
  int id = 0;
  WithHooks([&](LogState& s) {
    auto next = std::make_shared<HookList>(*s.hooks);
    id = s.nextId++;
    next->push_back(HookEntry{id, std::move(hook)});
    s.hookCount.store(next->size(), std::memory_order_release);
    s.hooks = std::move(next);
  });
  return id;
}

void EngineLog::RemoveHook(int id) {
  WithHooks([&](LogState& s) {
    auto next = std::make_shared<HookList>(*s.hooks);
    std::erase_if(*next, [id](const HookEntry& e) { return e.id == id; });
    s.hookCount.store(next->size(), std::memory_order_release);
    s.hooks = std::move(next);
  });
}

void EngineLog::SetConsoleEnabled(bool enabled) { State().consoleEnabled.store(enabled); }
bool EngineLog::ConsoleEnabled() { return State().consoleEnabled.load(); }

void EngineLog::SetProcessConsoleEnabled(bool enabled) { State().processConsoleEnabled.store(enabled); }

void EngineLog::SetConsoleFormatter(ConsoleFormatter formatter) {
  LogState& s = State();
  std::lock_guard lock(s.console);
  s.formatter = std::move(formatter);
}

void EngineLog::SetMuted(bool muted) { State().muted.store(muted); }
bool EngineLog::Muted() { return State().muted.load(); }

void EngineLog::WriteProcessConsole(std::string_view text) {
  if (State().muted.load(std::memory_order_relaxed)) return;
  if (!State().processConsoleEnabled.load(std::memory_order_relaxed)) return;
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::lock_guard lock(State().console);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

[[gnu::noinline]] std::string EngineLog::CaptureStackTrace(int skip) {
  void* frames[64];
  int n = backtrace(frames, 64);
  // Locate the caller's frame by its return address: sanitizer builds add frames of their own.
  void* caller = __builtin_return_address(0);
  int first = 1;
  for (int i = 0; i < n; ++i) {
    if (frames[i] == caller) {
      first = i;
      break;
    }
  }
  first += skip > 0 ? skip : 0;
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  for (int i = first; i < n; ++i) {
    out += symbols ? Demangle(symbols[i]) : std::string("??");
    out += '\n';
  }
  std::free(symbols);
  return out;
}

}  // namespace shell
