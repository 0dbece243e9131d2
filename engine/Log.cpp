#include "engine/Log.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <utility>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/scene/Application.h"

namespace shell {
namespace {

struct FacadeState {
  std::atomic<int> level{static_cast<int>(LogLevel::Info)};
  std::atomic<bool> production{false};

  std::mutex providerMutex;
  Log::StageProvider stageProvider;

  std::mutex errorMutex;
  std::map<int, Log::ErrorCallback> errorListeners;
  int nextErrorId = 1;

  // Recursive: a subscriber may add or remove subscribers while it is called.
  std::recursive_mutex callbackMutex;
  std::map<int, Log::LogCallback> logCallbacks;
  int nextCallbackId = 1;
  std::once_flag engineHookOnce;

  std::atomic<bool> isLogFile{false};
  std::once_flag fileWriterOnce;

  std::mutex fileMutex;
  std::FILE* file = nullptr;
  std::string filePath;
};

FacadeState* CreateState() {
  try {
    return new FacadeState();
  } catch (const std::exception& e) {
    EngineLog::WriteProcessConsole("Log Static Constructor Failed!");
    EngineLog::WriteProcessConsole(e.what());
    throw;
  }
}

// Never destroyed: other threads may log while the process exits.
FacadeState& St() {
  static FacadeState* state = CreateState();
  return *state;
}

bool Passes(LogLevel level) {
  FacadeState& s = St();
  return s.level.load(std::memory_order_relaxed) <= static_cast<int>(level) &&
         !s.production.load(std::memory_order_relaxed);
}

// The facade level of the line this thread is writing (-1: a line written straight to the
// engine log), for the console.
thread_local int tWritingLevel = -1;

void WriteLine(LogLevel level, LogType channel, std::string_view message) {
  const int outer = std::exchange(tWritingLevel, static_cast<int>(level));
  EngineLog::Write(channel, Log::FormatLine(message));
  tWritingLevel = outer;
}

void Filtered(LogLevel level, LogType channel, std::string_view log) {
  if (Passes(level)) WriteLine(level, channel, log);
}

void Filtered(LogLevel level, LogType channel, std::string_view log, std::span<const FormatArg> args) {
  if (Passes(level)) WriteLine(level, channel, Format(log, args));
}

std::atomic<bool> gCompactConsole{false};

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::All: return "All";
    case LogLevel::Trace: return "Trace";
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
  }
  return "Info";
}

LogLevel ChannelLevel(LogType type) {
  switch (type) {
    case LogType::Log: return LogLevel::Info;
    case LogType::Warning: return LogLevel::Warning;
    default: return LogLevel::Error;
  }
}

// "[HH:mm:ss.ffff]" of the local time now.
std::string Stamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
  long ticks = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(sinceSecond).count() / 100);
  if (ticks < 0) ticks = 0;
  if (ticks > 9999) ticks = 9999;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%04ld]", tm.tm_hour, tm.tm_min, tm.tm_sec, ticks);
  return stamp;
}

bool IsStamp(std::string_view s) {
  if (s.size() < 15 || s[0] != '[' || s[14] != ']') return false;
  for (size_t i = 1; i < 14; ++i) {
    const bool sep = i == 3 || i == 6 || i == 9;
    if (sep ? (s[i] != (i == 9 ? '.' : ':')) : !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

thread_local bool tInErrorListener = false;

void RaiseErrorEvent(const std::string& message) {
  if (tInErrorListener) return;  // an error written by a listener does not re-enter the listeners
  FacadeState& s = St();
  std::vector<Log::ErrorCallback> listeners;
  {
    std::lock_guard lock(s.errorMutex);
    for (auto& [id, cb] : s.errorListeners) listeners.push_back(cb);
  }
  tInErrorListener = true;
  for (auto& cb : listeners) {
    try {
      cb(message);
    } catch (...) {
      EngineLog::WriteProcessConsole("Log: an error listener threw");
    }
  }
  tInErrorListener = false;
}

void EngineHook(const std::string& condition, const std::string& stackTrace, LogType type) {
  FacadeState& s = St();
  std::lock_guard lock(s.callbackMutex);
  std::vector<Log::LogCallback> snapshot;
  snapshot.reserve(s.logCallbacks.size());
  for (auto& [id, cb] : s.logCallbacks) snapshot.push_back(cb);
  for (auto& cb : snapshot) {
    try {
      cb(condition, stackTrace, type);
    } catch (...) {
      EngineLog::WriteProcessConsole("Log: a log callback threw");
    }
  }
}

void FileWriter(const std::string& condition, const std::string& stackTrace, LogType) {
  if (!St().isLogFile.load()) return;
  std::string text;
  text.reserve(condition.size() + stackTrace.size() + 2);
  text += condition;
  text += stackTrace;
  text += "\n\n";
  Log::LogToFile(text, true);
}

std::string Demangled(const char* name) {
  if (!name) return {};
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : name;
  std::free(d);
  return out;
}

// Location of the native frame `depth` levels up: 1 is the caller of this function, 2 its
// caller, and so on (clamped to the deepest frame).
[[gnu::noinline]] SourceLocation FrameAt(int depth) {
  void* frames[64];
  int n = backtrace(frames, 64);
  SourceLocation where;
  if (n <= 0) return where;
  // Locate the caller's frame by its return address: sanitizer builds add frames of their own.
  void* caller = __builtin_return_address(0);
  int base = 1;
  for (int i = 0; i < n; ++i) {
    if (frames[i] == caller) {
      base = i;
      break;
    }
  }
  int i = base + (depth > 1 ? depth - 1 : 0);
  if (i >= n) i = n - 1;
  Dl_info info{};
  if (dladdr(frames[i], &info) && info.dli_sname) where.function = Demangled(info.dli_sname);
  return where;
}

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

SourceLocation SourceLocation::From(const CallSite& where) {
  return SourceLocation{where.file ? where.file : "", static_cast<int>(where.line), where.function ? where.function : ""};
}

LogLevel Log::GetLogLevel() { return static_cast<LogLevel>(St().level.load()); }
void Log::SetLogLevel(LogLevel level) { St().level.store(static_cast<int>(level)); }

void Log::SetStageProvider(StageProvider provider) {
  FacadeState& s = St();
  std::lock_guard lock(s.providerMutex);
  s.stageProvider = std::move(provider);
  std::string stage = s.stageProvider ? s.stageProvider() : std::string();
  s.production.store(stage.find("Product") != std::string::npos);
}

bool Log::IsProduction() { return St().production.load(); }

void Log::Trace(std::string_view log) { Filtered(LogLevel::Trace, LogType::Warning, log); }
void Log::Trace(std::string_view log, std::span<const FormatArg> args) { Filtered(LogLevel::Trace, LogType::Warning, log, args); }
void Log::Debug(std::string_view log) { Filtered(LogLevel::Debug, LogType::Log, log); }
void Log::Debug(std::string_view log, std::span<const FormatArg> args) { Filtered(LogLevel::Debug, LogType::Log, log, args); }
void Log::Info(std::string_view log) { Filtered(LogLevel::Info, LogType::Log, log); }
void Log::Info(std::string_view log, std::span<const FormatArg> args) { Filtered(LogLevel::Info, LogType::Log, log, args); }
void Log::LogConsole_MultiThread(std::string_view log) { Info(log); }
void Log::LogConsole_MultiThread(std::string_view log, std::span<const FormatArg> args) { Info(log, args); }
void Log::Warning(std::string_view err) { Filtered(LogLevel::Warning, LogType::Warning, err); }
void Log::Warning(std::string_view err, std::span<const FormatArg> args) { Filtered(LogLevel::Warning, LogType::Warning, err, args); }
void Log::LogWarning(std::string_view err) { Warning(err); }
void Log::LogWarning(std::string_view err, std::span<const FormatArg> args) { Warning(err, args); }

void Log::Error(LogText err) { ErrorAt(SourceLocation::From(err.where), err.text); }
void Log::Error(LogText err, std::span<const FormatArg> args) { ErrorAt(SourceLocation::From(err.where), Format(err.text, args)); }
void Log::LogError(LogText err) { Error(err); }
void Log::LogError(LogText err, std::span<const FormatArg> args) { Error(err, args); }

void Log::ErrorAt(const SourceLocation& where, std::string_view message) {
  const FormatArg args[] = {message, where.file, where.line, where.function};
  std::string text = Format("[ERROR]{0}\n\n{1}:{2}\t{3}", args);
  // The compact console shows the error once (the engine log's console is the same terminal).
  if (!gCompactConsole.load(std::memory_order_relaxed)) EngineLog::WriteProcessConsole(text);
  WriteLine(LogLevel::Error, LogType::Error, text);
  RaiseErrorEvent(std::string(message));
}

void Log::Logs(std::span<const std::string> logs) {
  if (!Passes(LogLevel::Info)) return;
  std::string joined;
  for (size_t i = 0; i < logs.size(); ++i) {
    if (i) joined += ", ";
    joined += logs[i];
  }
  Info(joined);
}

void Log::LogException(const std::exception& e, CallSite where) {
  const FormatArg what[] = {e.what()};
  std::string text = Format("Exception: {0}", what);
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    const FormatArg innerWhat[] = {inner.what()};
    text += Format(" InnerException: {0}", innerWhat);
  } catch (...) {
    text += " InnerException: unknown";
  }
  text += " , ";
  text += EngineLog::CaptureStackTrace(1);
  ErrorAt(SourceLocation::From(where), text);
}

void Log::LogErrorWithStack(std::string_view err, int depth) {
  // FrameAt counts from itself: 1 is this function, 2 its caller.
  ErrorAt(FrameAt(depth), err);
}

void Log::Check(const void* obj, std::string_view formatStr, std::span<const FormatArg> args, CallSite where) {
  if (obj) return;
  std::string text = "[!!!]";
  text += Format(formatStr.empty() ? std::string_view("[Check Null] Failed!") : formatStr, args);
  ErrorAt(SourceLocation::From(where), text);
}

void Log::Assert(bool result, CallSite where) {
  if (result) return;
  ErrorAt(SourceLocation::From(where), "Assertion Failed!");
  throw AssertError();
}
void Log::Assert(int result, CallSite where) { Assert(result != 0, where); }
void Log::Assert(long long result, CallSite where) { Assert(result != 0, where); }
void Log::Assert(const void* result, CallSite where) { Assert(result != nullptr, where); }

int Log::AddLogCallback(LogCallback callback) {
  FacadeState& s = St();
  std::call_once(s.engineHookOnce, [] { EngineLog::AddHook(EngineHook); });
  std::lock_guard lock(s.callbackMutex);
  int id = s.nextCallbackId++;
  s.logCallbacks.emplace(id, std::move(callback));
  return id;
}

void Log::RemoveLogCallback(int id) {
  FacadeState& s = St();
  std::lock_guard lock(s.callbackMutex);
  s.logCallbacks.erase(id);
}

int Log::AddErrorListener(ErrorCallback callback) {
  FacadeState& s = St();
  std::lock_guard lock(s.errorMutex);
  int id = s.nextErrorId++;
  s.errorListeners.emplace(id, std::move(callback));
  return id;
}

void Log::RemoveErrorListener(int id) {
  FacadeState& s = St();
  std::lock_guard lock(s.errorMutex);
  s.errorListeners.erase(id);
}

bool Log::IsLogFile() { return St().isLogFile.load(); }

void Log::SetIsLogFile(bool on) {
  FacadeState& s = St();
  s.isLogFile.store(on);
  // The writer is subscribed once, however often the flag is set.
  if (on) std::call_once(s.fileWriterOnce, [] { AddLogCallback(FileWriter); });
}

bool Log::HasLogFile() {
  std::error_code ec;
  return std::filesystem::exists(GetLogPath(), ec);
}

std::string Log::GetLogPath() {
  std::tm now = LocalNow();
  return GetLogPath(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

std::string Log::GetLogPath(int year, int month, int day) {
  const FormatArg args[] = {year, month, day};
  return (Application::persistentDataPath() / ("logs/" + Format("game_{0}_{1}_{2}.log", args))).string();
}

bool Log::LogToFile(std::string_view szMsg) { return LogToFile(szMsg, true); }

bool Log::LogToFile(std::string_view szMsg, bool append) {
  const std::string path = GetLogPath();
  FacadeState& s = St();
  std::lock_guard lock(s.fileMutex);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (!append) {
    // A new file only: an existing one makes the write fail.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return false;
    bool ok = std::fwrite(szMsg.data(), 1, szMsg.size(), f) == szMsg.size();
    return std::fclose(f) == 0 && ok;
  }
  // Reopen on a new day, or when the file was removed or replaced under the open handle.
  struct stat onDisk {}, open {};
  if (s.file && (s.filePath != path || ::stat(path.c_str(), &onDisk) != 0 || ::fstat(::fileno(s.file), &open) != 0 ||
                 onDisk.st_ino != open.st_ino || onDisk.st_dev != open.st_dev)) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  if (!s.file) {
    s.file = std::fopen(path.c_str(), "ab");
    s.filePath = s.file ? path : std::string();
    if (!s.file) return false;
  }
  bool ok = std::fwrite(szMsg.data(), 1, szMsg.size(), s.file) == szMsg.size();
  return std::fflush(s.file) == 0 && ok;
}

std::string Log::FormatLine(std::string_view message) {
  std::string line;
  line.reserve(message.size() + 16 + 4 + 65);
  line += Stamp();
  line += message;
  line += "\n\n";
  line.append(65, '=');
  line += "\n\n";
  return line;
}

std::string Log::CompactLine(LogType type, std::string_view message, LogLevel level) {
  // A facade line: its stamp, the text, the separator; anything else is taken as it is.
  std::string_view body = message;
  std::string stamp;
  if (IsStamp(body)) {
    stamp = std::string(body.substr(1, 13));
    body.remove_prefix(15);
  } else {
    stamp = Stamp().substr(1, 13);
  }
  static const std::string kSeparator = "\n\n" + std::string(65, '=') + "\n\n";
  if (body.size() >= kSeparator.size() && body.substr(body.size() - kSeparator.size()) == kSeparator)
    body.remove_suffix(kSeparator.size());
  if (type == LogType::Error && body.starts_with("[ERROR]")) body.remove_prefix(7);
  std::string out = stamp + " " + LevelName(level);
  out.append(size_t(8 - std::min<size_t>(7, std::strlen(LevelName(level)))), ' ');
  bool first = true;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('\n', start);
    std::string_view part = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? body.size() + 1 : end + 1;
    while (!part.empty() && (part.back() == '\r' || part.back() == ' ')) part.remove_suffix(1);
    if (part.empty()) continue;
    if (!first) out += "\n    ";
    for (char c : part) out += c == '\t' ? ' ' : c;
    first = false;
  }
  return out + "\n";
}

void Log::SetConsole(ConsoleForm form) {
  const bool compact = form == ConsoleForm::Compact;
  gCompactConsole.store(compact);
  EngineLog::SetConsoleFormatter([compact](LogType type, std::string_view message, std::string& text) {
    // The facade's own lines passed its filter already; the others are held to its level here.
    const bool facade = tWritingLevel >= 0;
    const LogLevel level = facade ? static_cast<LogLevel>(tWritingLevel) : ChannelLevel(type);
    if (!facade && static_cast<int>(level) < St().level.load(std::memory_order_relaxed)) return false;
    if (compact) {
      text = CompactLine(type, message, level);
    } else {
      text = std::string("[") + LogTypeName(type) + "] ";
      text += message;
    }
    return true;
  });
}

}  // namespace shell
