#include "platform/timeline/Light.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Light) {
  lua::Class<Light>("Light", "A light source's values")
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("bounceIntensity", &Light::bounceIntensity)
      .Field("range", &Light::range);
}

}  // namespace shell
