#include "game/KSGame.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(KSGame) {
  lua::Class<KSGame>("KSGame", "The game root component")
      .StaticProperty("Instance", [] { return KSGame::Instance(); }, "The live game root, or nil");
}

}  // namespace shell
