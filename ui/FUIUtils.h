#pragma once
// Script helpers of the UI: component extensions made by Lua tables, font replacement, an
// in-memory console of the engine log, and quitting. Main thread only, except that the
// console collects lines from any thread that logs.
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/lua/LuaHandle.h"

namespace shell {

class FUIUtils {
 public:
  // Component types SetExtension can make: "UiComponent", "UiLabel", "UiButton",
  // "UiProgressBar", "UiWindow".
  static void SetExtension(const std::string& url, const std::string& baseType, lua::LuaTable table);
  // Registers the built-in font newname under the alias oldname, replacing what oldname
  // named. Throws std::runtime_error, leaving oldname as it was, when newname is missing or
  // no font.
  static void ReplaceFont(const std::string& oldname, const std::string& newname);
  // Starts collecting engine log lines (newest first, at most logMaxCount). Idempotent.
  static void StartLogConsole();
  // A copy of the collected lines, newest first.
  static std::vector<std::string> GetConsole();
  // Logs the quit and asks the application to quit at the end of the frame.
  static void QuitGame();
  // Stops collecting and forgets the lines (restart, tests).
  static void StopLogConsole();

  static inline std::list<std::string> linkList;
  static inline int logMaxCount = 100;

 private:
  static inline std::mutex mutex_;
  static inline int hook_ = 0;
};

}  // namespace shell
