#include "cutscene/TimelineAssets.h"

#include "platform/lua/Lua.h"

namespace shell::GameEngine::Timeline {

LUMORA_LUA_BINDING(TimelineAssets) {
  lua::Class<TimelineAssets>("TimelineAssets", "Timeline assets by logical path")
      .Namespace("GameEngine.Timeline")
      .Static("Load", &TimelineAssets::Load, "(path) The timeline asset at a logical path, or nil");
}

}  // namespace shell::GameEngine::Timeline
