#include "config/GameVersion.h"
#include "platform/lua/Lua.h"

namespace shell {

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
      .StaticField("IsFirstCheck", &GameVersion::IsFirstCheck);
}

}  // namespace shell
