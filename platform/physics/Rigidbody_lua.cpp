#include "platform/physics/Rigidbody.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Rigidbody) {
  lua::Class<Rigidbody>("Rigidbody", "A physics body moved by its velocity and gravity")
      .Property("mass", &Rigidbody::mass, &Rigidbody::SetMass)
      .Property("velocity", &Rigidbody::velocity, &Rigidbody::SetVelocity)
      .Property("useGravity", &Rigidbody::useGravity, &Rigidbody::SetUseGravity)
      .Property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::SetIsKinematic);
}

}  // namespace shell
