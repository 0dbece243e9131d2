#pragma once
// Set-up of the crash reporter at launch and reports of script errors to it. The crash
// reporter is the platform's (CrashReporter): reports land in the document area.
// The two crash-reporting application ids are the settings "crash.appIdProduction" and
// "crash.appId". Main thread.
#include <string>

namespace shell {

class BuglyTool {
 public:
  static constexpr const char* VersionFileName = "version.txt";
  // Script errors are reported in this category.
  static constexpr int kScriptCategory = 6;

  static BuglyTool& Instance();

  // Version label, user and device id, application id, scene data; then the fatal-signal
  // handlers. Called once per launch.
  void InitBuglySDK();
  void SetUserId(const std::string& uid);
  // Scene data from ReportExtrasData: AccountId, serverId, PlayerId, GameVersion, PublicIP, DocVersion.
  void SetExtrasData();
  void ReportLuaException(const std::string& message, const std::string& stackTrace);
  void ReportLuaError(const std::string& title, const std::string& message, const std::string& stackTrace);

  // What InitBuglySDK configured (for diagnostics): the version label and the start delay.
  const std::string& versionLabel() const { return versionLabel_; }
  int startDelay() const { return startDelay_; }
  bool initialised() const { return initialised_; }

 private:
  BuglyTool() = default;
  std::string versionLabel_;
  std::string appId_;
  int startDelay_ = 0;
  bool initialised_ = false;
};

}  // namespace shell
