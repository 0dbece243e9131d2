#include "platform/assets/AnimationClip.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(AnimationClip) {
  lua::Class<AnimationClip>("AnimationClip", "Float curves on properties of scene objects")
      .Property("name", [](const AnimationClip& c) { return c.name(); })
      .Property("length", [](const AnimationClip& c) { return c.length; }, "Seconds")
      .Property("frameRate", [](const AnimationClip& c) { return c.frameRate; });
}

}  // namespace shell
