#pragma once
// State of the update check: the version numbers in play, the gate's last answer and the
// player's country. The fields are defined here for every part to read; the operations are
// the launcher's update flow and are defined in the launcher library (launcher/GameVersion.cpp),
// so only code linked with it may call them. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "config/Version.h"

namespace shell {

// The gate's decision.
enum class UpdateType { NoUpdate = 0, ForceUpdate = 1, PreHotUpdate = 2, HotUpdate = 3 };

class PreReleaseDownloader;

class GameVersion {
 public:
  static inline std::shared_ptr<Version> LocalVersion;
  static inline std::shared_ptr<Version> InAppVersion;
  static inline std::shared_ptr<Version> RemoteVersion;
  static inline std::string FormalServer;
  static inline std::shared_ptr<Version> PreReleaseVersion;
  static inline std::shared_ptr<Version> BackgroundPreVersion = Version::NullVersion();
  static inline bool IsWhiteDevice = false;
  static inline int32_t RaceId = 0;
  static inline std::string ServerId;
  static inline shell::UpdateType UpdateType = shell::UpdateType::NoUpdate;
  static inline int32_t retryCount = 0;
  // The player's country: the cached preference at start, then the gate's answer.
  static inline std::string Country;
  static inline std::shared_ptr<PreReleaseDownloader> PreDownloader;
  static inline bool IsFirstCheck = true;

  // ---- the update flow (launcher library) ----
  static void CheckUpdate();
  static void BackCheckVersion();
  static void ResetTrackState() { IsFirstCheck = true; }
  static std::string VersionHost();
  static std::string VersionHostUrl();
  static std::string VersionListUrl();
  static bool IsWindows();
  static std::string DynamicResVersion();
  static bool IsDynChanged();
  static void CleanHotUpdateStatus();
  static void SetLocalVersion(const std::string& content);
  static void SetLocalVersionList(const std::string& content);
  static void ReInitVars();
  // The first two "."-separated parts of a version text ("1.0.1009008000" -> "1.0").
  static std::string MajorDir(const std::string& versionText);
};

}  // namespace shell
