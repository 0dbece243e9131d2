#include "config/GameVersion.h"
#include "launcher/PreReleaseDownloader.h"
#include "launcher/UpdateFlow.h"
#include "platform/lua/Lua.h"

namespace shell {

// clang-format off: one line per script-visible member
LUMORA_LUA_BINDING(GameVersion) {
  lua::Enum<UpdateType>("UpdateType")
      .Value("NoUpdate", UpdateType::NoUpdate)
      .Value("ForceUpdate", UpdateType::ForceUpdate)
      .Value("PreHotUpdate", UpdateType::PreHotUpdate)
      .Value("HotUpdate", UpdateType::HotUpdate);
  lua::Class<GameVersion>("GameVersion", "State of the update check")
      .StaticField("LocalVersion", &GameVersion::LocalVersion)
      .StaticField("InAppVersion", &GameVersion::InAppVersion)
      .StaticField("RemoteVersion", &GameVersion::RemoteVersion)
      .StaticField("FormalServer", &GameVersion::FormalServer)
      .StaticField("PreReleaseVersion", &GameVersion::PreReleaseVersion)
      .StaticField("BackgroundPreVersion", &GameVersion::BackgroundPreVersion)
      .StaticField("IsWhiteDevice", &GameVersion::IsWhiteDevice)
      .StaticField("RaceId", &GameVersion::RaceId)
      .StaticField("ServerId", &GameVersion::ServerId)
      .StaticField("UpdateType", &GameVersion::UpdateType)
      .StaticField("retryCount", &GameVersion::retryCount)
      .StaticField("Country", &GameVersion::Country)
      .StaticField("PreDownloader", &GameVersion::PreDownloader, "The pre-release downloader of the last answered check")
      .StaticField("IsFirstCheck", &GameVersion::IsFirstCheck)
      .Static(
          "ResetTrackState", [] { GameVersion::ResetTrackState(); }, "The next check counts as the first again")
      .Static(
          "CheckUpdate", [] { UpdateFlow::CheckUpdate(); }, "Runs the foreground update check")
      .Static(
          "BackCheckVersion", [] { UpdateFlow::BackCheckVersion(); }, "Runs the silent background check")
      .Static(
          "VersionHost", [] { return GameVersion::VersionHost(); }, "The content-server base URL")
      .Static(
          "VersionHostUrl", [] { return GameVersion::VersionHostUrl(); }, "Base URL of the remote version")
      .Static(
          "VersionListUrl", [] { return GameVersion::VersionListUrl(); }, "URL of the remote version list")
      .Static("IsWindows", [] { return GameVersion::IsWindows(); })
      .Static(
          "DynamicResVersion", [] { return GameVersion::DynamicResVersion(); }, "The local version text")
      .Static(
          "CleanHotUpdateStatus", [] { UpdateFlow::CleanHotUpdateStatus(); },
          "Makes the document area claim the package version again")
      .Static(
          "SetLocalVersion", [](const std::string& c) { UpdateFlow::SetLocalVersion(c); }, "(content)")
      .Static(
          "SetLocalVersionList", [](const std::string& c) { UpdateFlow::SetLocalVersionList(c); },
          "(content) Writes the gzip of the list text")
      .Static(
          "IsDynChanged", [] { return UpdateFlow::IsDynChanged(); }, "Dynamic resources changed in an update");
}
// clang-format on

}  // namespace shell
