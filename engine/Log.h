#pragma once
// The logging facade every native part and script uses for diagnostics: level and
// production-stage filtering, "[HH:mm:ss.ffff]" stamped lines routed to the engine log's
// info/warning/error channels, caller locations on errors, error and log subscribers,
// and an optional daily mirror file under the document area. Safe from any thread.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/EngineLog.h"
#include "platform/base/Format.h"

namespace shell {

enum class LogLevel { All = 0, Trace = 1, Debug = 2, Info = 3, Warning = 4, Error = 5 };

// The calling position, captured through a default argument `CallSite::current()`.
// (The standard library's source location type is missing on some of the compilers used.)
struct CallSite {
  const char* file = "";
  unsigned line = 0;
  const char* function = "";
  static constexpr CallSite current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                    const char* function = __builtin_FUNCTION()) {
    return CallSite{file, line, function};
  }
};

// Where an error was raised: a native frame or a script position.
struct SourceLocation {
  std::string file;
  int line = 0;
  std::string function;
  static SourceLocation From(const CallSite& where);
};

// A message text together with the native caller's location (captured implicitly).
struct LogText {
  std::string_view text;
  CallSite where;
  LogText(const char* t, CallSite w = CallSite::current()) : text(t), where(w) {}
  LogText(std::string_view t, CallSite w = CallSite::current()) : text(t), where(w) {}
  LogText(const std::string& t, CallSite w = CallSite::current()) : text(t), where(w) {}
};

// Raised by the Assert forms; what() is "Assert".
class AssertError : public std::runtime_error {
 public:
  AssertError() : std::runtime_error("Assert") {}
};

class Log {
 public:
  using StageProvider = std::function<std::string()>;
  using LogCallback = EngineLog::Hook;
  using ErrorCallback = std::function<void(const std::string& text)>;

  // Lowest level written; initially Info.
  static LogLevel GetLogLevel();
  static void SetLogLevel(LogLevel level);
  // Source of the stage text; the facade is in production when it contains "Product".
  // The gate configuration plugs itself in here. Setting it re-evaluates the stage.
  static void SetStageProvider(StageProvider provider);
  static bool IsProduction();

  // Without arguments the text is written unchanged; with an argument list (even an
  // empty one) it is formatted first, so literal braces must then be doubled.
  static void Trace(std::string_view log);
  static void Trace(std::string_view log, std::span<const FormatArg> args);
  static void Debug(std::string_view log);
  static void Debug(std::string_view log, std::span<const FormatArg> args);
  static void Info(std::string_view log);
  static void Info(std::string_view log, std::span<const FormatArg> args);
  static void LogConsole_MultiThread(std::string_view log);
  static void LogConsole_MultiThread(std::string_view log, std::span<const FormatArg> args);
  static void Warning(std::string_view err);
  static void Warning(std::string_view err, std::span<const FormatArg> args);
  static void LogWarning(std::string_view err);
  static void LogWarning(std::string_view err, std::span<const FormatArg> args);
  static void Error(LogText err);
  static void Error(LogText err, std::span<const FormatArg> args);
  static void LogError(LogText err);
  static void LogError(LogText err, std::span<const FormatArg> args);

  template <class... A>
    requires(sizeof...(A) > 0)
  static void Trace(std::string_view log, const A&... a) { const FormatArg l[] = {FormatArg(a)...}; Trace(log, std::span<const FormatArg>(l)); }
  template <class... A>
    requires(sizeof...(A) > 0)
  static void Debug(std::string_view log, const A&... a) { const FormatArg l[] = {FormatArg(a)...}; Debug(log, std::span<const FormatArg>(l)); }
  template <class... A>
    requires(sizeof...(A) > 0)
  static void Info(std::string_view log, const A&... a) { const FormatArg l[] = {FormatArg(a)...}; Info(log, std::span<const FormatArg>(l)); }
  template <class... A>
    requires(sizeof...(A) > 0)
  static void LogConsole_MultiThread(std::string_view log, const A&... a) { const FormatArg l[] = {FormatArg(a)...}; LogConsole_MultiThread(log, std::span<const FormatArg>(l)); }
  template <class... A>
    requires(sizeof...(A) > 0)
  static void LogWarning(std::string_view err, const A&... a) { const FormatArg l[] = {FormatArg(a)...}; LogWarning(err, std::span<const FormatArg>(l)); }
  template <class... A>
    requires(sizeof...(A) > 0)
  static void LogError(LogText err, const A&... a) { const FormatArg l[] = {FormatArg(a)...}; LogError(err, std::span<const FormatArg>(l)); }
  template <class... A>
    requires(sizeof...(A) > 0)
  static void Warning(std::string_view err, const A&... a) { const FormatArg l[] = {FormatArg(a)...}; Warning(err, std::span<const FormatArg>(l)); }
  template <class... A>
    requires(sizeof...(A) > 0)
  static void Error(LogText err, const A&... a) { const FormatArg l[] = {FormatArg(a)...}; Error(err, std::span<const FormatArg>(l)); }

  // An error at an explicit location (scripts pass their own position). `message` is final text.
  static void ErrorAt(const SourceLocation& where, std::string_view message);
  // Joins the elements with ", " and writes them at info level.
  static void Logs(std::span<const std::string> logs);
  // "Exception: {0}" (+ " InnerException: {0}" for a nested exception) + " , " + stack trace.
  static void LogException(const std::exception& e, CallSite where = CallSite::current());
  // Error with the location `depth` frames up the native stack (clamped to the deepest frame):
  // 1 names LogErrorWithStack itself, 2 its caller. Native frames carry the function only.
  static void LogErrorWithStack(std::string_view err, int depth);

  // Writes "[!!!]" + formatStr (or "[Check Null] Failed!") when obj is null.
  static void Check(const void* obj, std::string_view formatStr = {}, std::span<const FormatArg> args = {},
                    CallSite where = CallSite::current());
  // On failure writes "Assertion Failed!" with the caller's location and throws AssertError.
  static void Assert(bool result, CallSite where = CallSite::current());
  static void Assert(int result, CallSite where = CallSite::current());
  static void Assert(long long result, CallSite where = CallSite::current());
  static void Assert(const void* result, CallSite where = CallSite::current());

  // Subscribers of every engine log message, called on the producing thread. Returns an id.
  static int AddLogCallback(LogCallback callback);
  static void RemoveLogCallback(int id);
  // Subscribers of errors written through the facade (text without location). Returns an id.
  static int AddErrorListener(ErrorCallback callback);
  static void RemoveErrorListener(int id);

  // Daily file mirror of the engine log.
  static bool IsLogFile();
  static void SetIsLogFile(bool on);
  static bool HasLogFile();
  // Document area + "logs/" + "game_{year}_{month}_{day}.log" (not zero-padded).
  static std::string GetLogPath();
  static std::string GetLogPath(int year, int month, int day);
  static bool LogToFile(std::string_view szMsg);
  static bool LogToFile(std::string_view szMsg, bool append);

  // "[HH:mm:ss.ffff]{message}\n\n=====...=====\n\n" with the current local time.
  static std::string FormatLine(std::string_view message);

  // How the console (stderr) shows the engine log; the hooks and the log file always get
  // the lines as written. Full: "[Type] " + the line. Compact: "HH:mm:ss.ffff Level message",
  // one line per message (an error's location and traceback follow on indented lines), and
  // an error is not repeated on the process console. Either way lines written straight to
  // the engine log are held to the facade's level on the console too (their channel gives
  // their level: log Info, warning Warning, the rest Error). Any thread.
  enum class ConsoleForm { Full, Compact };
  static void SetConsole(ConsoleForm form);
  // The compact console text of one engine log message (for tests and tools).
  static std::string CompactLine(LogType type, std::string_view message, LogLevel level);
};

}  // namespace shell
