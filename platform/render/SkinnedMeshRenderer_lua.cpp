#include "platform/render/SkinnedMeshRenderer.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(SkinnedMeshRenderer) {
  lua::Class<SkinnedMeshRenderer>("SkinnedMeshRenderer", "Draws a skinned mesh with several material slots")
      .Base<Renderer>()
      .Property("materialCount", [](const SkinnedMeshRenderer& r) { return r.sharedMaterials().size(); })
      .Method("GetSharedMaterial", [](const SkinnedMeshRenderer& r, size_t i) -> Material* {
        auto m = r.sharedMaterials();
        return i >= 1 && i <= m.size() ? m[i - 1] : nullptr;
      }, "(index) The material in slot index (1-based), or nil")
      .Method("SetSharedMaterial", [](SkinnedMeshRenderer& r, size_t i, Material* mat) {
        auto m = r.sharedMaterials();
        if (i < 1 || i > m.size() + 1) throw std::out_of_range("material slot out of range");
        if (i == m.size() + 1) m.push_back(mat);
        else m[i - 1] = mat;
        r.SetSharedMaterials(m);
      }, "(index, material) Sets slot index (1-based; one past the end appends)")
      .Method("GetPropertyFloat", [](const SkinnedMeshRenderer& r, const std::string& key) {
        return r.propertyBlock().GetFloat(key);
      }, "(name) A float of the renderer's property block (0 when unset)")
      .Method("HasProperty", [](const SkinnedMeshRenderer& r, const std::string& key) {
        return r.propertyBlock().HasProperty(key);
      }, "(name)");
}

}  // namespace shell
