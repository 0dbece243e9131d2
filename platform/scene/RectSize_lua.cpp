#include "platform/scene/RectSize.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(RectSize) {
  lua::Class<RectSize>("RectSize", "The width and height of an object's rectangle in its local x/y plane")
      .Property("size", &RectSize::size, &RectSize::SetSize, "Width and height");
}

}  // namespace shell
