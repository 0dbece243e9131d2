#pragma once
// Forwarding of engine error logs and the player context to the publisher's Java crash
// helper (through SDKHelper), only in production-like stages. Main thread, except the
// engine-log handler, which runs on the thread that logged.
#include <atomic>
#include <string>

namespace shell {

class FirebaseTool {
 public:
  static FirebaseTool& Instance();
  static inline std::atomic<bool> needReport{false};

  // needReport = production or staging stage; then RegisterLog().
  void Init();
  // Subscribe / unsubscribe the engine-log handler (when needReport).
  void RegisterLog();
  void UnregisterLog();
  // The helper's crash user id, whatever the stage.
  void SetUseId(const std::string& userId);
  void InitCustomKey();
  void SetCustomKey(const std::string& key, const std::string& value);
  void LogCrashInfo(const std::string& tag, const std::string& log);
  void ReportException(const std::string& name, const std::string& message, const std::string& stack);

 private:
  FirebaseTool() = default;
  int hook_ = 0;
};

}  // namespace shell
