#include "platform/assets/Mesh.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Mesh) {
  lua::Class<Mesh>("Mesh", "A triangle mesh")
      .Property("name", [](const Mesh& m) { return m.name(); })
      .Property("vertexCount", [](const Mesh& m) { return int32_t(m.vertices.size()); })
      .Property("triangleCount", [](const Mesh& m) { return int32_t(m.triangles.size() / 3); });
}

}  // namespace shell
