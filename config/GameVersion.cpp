#include "config/GameVersion.h"

#include "config/GateConfig.h"
#include "engine/Util.h"
#include "resources/KResourceModule.h"

namespace shell {

std::string GameVersion::MajorDir(const std::string& versionText) {
  size_t first = versionText.find('.');
  if (first == std::string::npos) return versionText;
  size_t second = versionText.find('.', first + 1);
  return second == std::string::npos ? versionText : versionText.substr(0, second);
}

std::string GameVersion::VersionHost() {
  if (GateConfig::GetStage().find("Product") != std::string::npos && IsWhiteDevice)
    return GateConfig::WhiteHotupdateUrl();
  return GateConfig::HotUpdateUrl();
}

std::string GameVersion::VersionHostUrl() {
  return VersionHost() + "/" + MajorDir(RemoteVersion ? RemoteVersion->String : std::string("0.0.0"));
}

std::string GameVersion::VersionListUrl() {
  return VersionHostUrl() + "/" + KResourceModule::BundlesPathRelative + "version_list." +
         (RemoteVersion ? RemoteVersion->String : std::string("0.0.0"));
}

bool GameVersion::IsWindows() {
  static bool windows = false;
  if (!windows) windows = Util::GetPlatformStr() == "WINDOWS";
  return windows;
}

std::string GameVersion::DynamicResVersion() { return LocalVersion ? LocalVersion->String : std::string(); }
}  // namespace shell
