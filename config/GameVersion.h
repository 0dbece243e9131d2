#pragma once
// State of the update check: the version numbers in play, the gate's last answer and the
// player's country, with the content-server addresses they give. Every layer above may read
// them; the update flow that changes them is the launcher's (launcher/UpdateFlow.h), which
// scripts reach under this class's name. Main thread only.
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

  // The next update check counts as the first again (for the funnel).
  static void ResetTrackState() { IsFirstCheck = true; }
  // The content server's base address: the white-list server for white devices under a
  // production stage, else the stage's hot-update server.
  static std::string VersionHost();
  // VersionHost() + "/" + the major directory of the remote version ("0.0.0" when none).
  static std::string VersionHostUrl();
  // Address of the remote version's list below VersionHostUrl().
  static std::string VersionListUrl();
  static bool IsWindows();
  // The local version text ("" before the first check).
  static std::string DynamicResVersion();
  // The first two "."-separated parts of a version text ("1.0.1009008000" -> "1.0").
  static std::string MajorDir(const std::string& versionText);
};

}  // namespace shell
