#pragma once
// The engine log: the lowest layer every diagnostic line passes through.
// Messages carry a type and a stack-trace text; subscribers (hooks) are called on the
// thread that wrote the message, serialised by a lock. Console output goes to stderr.
#include <functional>
#include <string>
#include <string_view>

namespace shell {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

class EngineLog {
 public:
  using Hook = std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;

  // Writes a message; errors, asserts and exceptions get the current native stack trace.
  // Any thread.
  static void Write(LogType type, std::string_view message);
  // Writes a message with a caller-supplied stack-trace text. Any thread.
  static void Write(LogType type, std::string_view message, std::string_view stackTrace);

  // Registers a hook; returns its id for RemoveHook. Any thread.
  static int AddHook(Hook hook);
  static void RemoveHook(int id);

  // Console mirror (stderr) on or off; on by default.
  static void SetConsoleEnabled(bool enabled);
  static bool ConsoleEnabled();
  // The process console (stdout, WriteProcessConsole) on or off; on by default (a view that
  // owns the terminal turns it off).
  static void SetProcessConsoleEnabled(bool enabled);
  // Turns a message into the console text (line breaks included), or returns false to leave
  // it out of the console; the hooks see every message regardless. Without one the console
  // shows "[Type] message". Called under the console lock, on the writing thread.
  using ConsoleFormatter = std::function<bool(LogType type, std::string_view message, std::string& text)>;
  static void SetConsoleFormatter(ConsoleFormatter formatter);

  // While muted every message and console line is dropped (no hooks, no stack traces): for
  // fuzz targets and other harnesses that feed endless bad input. Off by default. Any thread.
  static void SetMuted(bool muted);
  static bool Muted();

  // Writes a raw line to the process console (stdout), bypassing hooks. Any thread.
  static void WriteProcessConsole(std::string_view text);

  // Native stack trace of the calling thread as text, one frame per line, skipping `skip` frames.
  static std::string CaptureStackTrace(int skip = 0);
};

}  // namespace shell
