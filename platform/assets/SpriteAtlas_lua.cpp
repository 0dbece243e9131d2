#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(SpriteAtlas) {
  lua::Class<SpriteAtlas>("SpriteAtlas", "Named sprites on the textures of a bundle")
      .Property("name", [](const SpriteAtlas& a) { return a.name(); })
      .Property("spriteCount", &SpriteAtlas::spriteCount)
      .Method("GetSpriteNames", &SpriteAtlas::GetSpriteNames)
      .Method("GetSprite", &SpriteAtlas::GetSprite, "(name) A new sprite, or nil");
}

}  // namespace shell
