#include "platform/assets/Sprite.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Sprite) {
  // Sprites come from atlases and bundles; scripts receive them.
  lua::Class<Sprite>("Sprite", "A rectangle of a texture with a pivot")
      .Property("texture", &Sprite::texture)
      .Property("x", [](const Sprite& s) { return s.rect().x; })
      .Property("y", [](const Sprite& s) { return s.rect().y; })
      .Property("width", [](const Sprite& s) { return s.rect().width; })
      .Property("height", [](const Sprite& s) { return s.rect().height; });
}

}  // namespace shell
