#pragma once
// State of the update check: the version numbers in play, the gate's last answer and the
// player's country. The check's operations live with the launcher's update flow; this
// header holds the static fields every part reads. Main thread only.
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
};

}  // namespace shell
