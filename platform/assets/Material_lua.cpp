#include "platform/assets/Material.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Material) {
  // Materials are engine objects owned by their loaders; scripts receive them, never create them.
  lua::Class<Material>("Material", "A shader name with named properties")
      .Property("name", [](const Material& m) { return m.name(); }, [](Material& m, std::string n) { m.SetName(std::move(n)); })
      .Property("shaderName", [](const Material& m) { return m.shaderName(); })
      .Property("renderQueue", &Material::renderQueue, &Material::SetRenderQueue)
      .Method("SetFloat", &Material::SetFloat, "(name, value)")
      .Method("GetFloat", &Material::GetFloat, "(name)")
      .Method("SetTexture", [](Material& m, std::string_view n, Texture2D* t) { m.SetTexture(n, t); }, "(name, texture)")
      .Method("GetTexture", [](const Material& m, std::string_view n) { return dynamic_cast<Texture2D*>(m.GetTexture(n)); },
              "(name)");
}

}  // namespace shell
