#include "platform/assets/AnimatorController.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(AnimatorController) {
  lua::Class<AnimatorController>("AnimatorController", "Parameters, states and transitions of an animator")
      .Property("name", [](const AnimatorController& c) { return c.name(); })
      .Property("stateCount", [](const AnimatorController& c) { return int32_t(c.states.size()); });
}

}  // namespace shell
