#pragma once
// The native crash reporter: handlers for fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) that write a crash report — signal, fault address, the version label, the
// player context and a native backtrace — as "crash-<unix time>-<pid>.txt" into the report
// directory, then let the process die of the signal. Reported script exceptions are
// appended to "exceptions.log" there.
//
// The handlers must be in place before the JVM starts: the JVM keeps earlier handlers and
// calls them for faults outside Java code, while a handler installed after it would take
// the faults the JVM relies on. The Java bridge therefore installs them first.
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

class CrashReporter {
 public:
  // Installs the handlers (once per process) writing into `reportDir` (created when
  // missing). Refused, with a warning, once a JVM runs. Returns IsInstalled(). Main thread.
  static bool Install(const std::filesystem::path& reportDir);
  static bool IsInstalled();
  static std::filesystem::path ReportDir();
  // The report directory under a document area: <dataDir>/crashes.
  static std::filesystem::path DefaultReportDir(const std::filesystem::path& dataDir);

  // Context written into every report; each setter replaces its value. Main thread.
  static void SetVersionLabel(std::string_view label);
  static void SetUserId(std::string_view userId);
  static void SetDeviceId(std::string_view deviceId);
  // Scene data: key/value lines in the order keys were first set.
  static void SetSceneData(std::string_view key, std::string_view value);
  static void ClearContext();
  // The context block as it would be written now (for diagnostics and tests).
  static std::string ContextText();

  // Appends a reported exception (category, name, message, stack and the context) to
  // "exceptions.log" in the report directory. Returns false when it cannot be written.
  // Main thread.
  static bool ReportException(int category, std::string_view name, std::string_view message,
                              std::string_view stackTrace);

  // Crashes the process at once with a segmentation fault.
  [[noreturn]] static void ForceCrash();
};

}  // namespace shell
