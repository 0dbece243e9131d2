#pragma once
// The uncaught script errors of this process: every error of script code that reached the
// native code calling it and went no further (the call guard logs it and reports it here).
// `lumora-shell run` ends with its own exit status when there was any, and can stop at the
// first. Any thread.
#include <functional>
#include <string>
#include <string_view>

namespace shell {

class ScriptErrors {
 public:
  // Counts one error; `text` is the error line as logged (what was called, the message and
  // its traceback). Calls the listener, if any, on the reporting thread.
  static void Report(std::string_view text);
  static int Count();
  // Called with each reported error (replaces the previous listener; null removes it).
  static void SetListener(std::function<void(const std::string& text)> listener);
  // Forgets the count and the listener (tests).
  static void Reset();
};

}  // namespace shell
