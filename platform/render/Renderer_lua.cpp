#include "platform/render/Renderer.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Renderer) {
  lua::Class<Renderer>("Renderer", "Draws an object: sorting layer and order, material")
      .Base<Component>()
      .NotAddable()
      .Property("sortingLayerName", &Renderer::sortingLayerName, &Renderer::SetSortingLayerName)
      .Property("sortingOrder", &Renderer::sortingOrder, &Renderer::SetSortingOrder)
      .Property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::SetSharedMaterial);
  lua::Class<SpriteRenderer>("SpriteRenderer", "Draws a sprite with a colour")
      .Base<Renderer>()
      .Property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::SetSprite)
      .Property("color", &SpriteRenderer::color, &SpriteRenderer::SetColor);
  lua::Class<MeshRenderer>("MeshRenderer", "Draws the mesh of the object's mesh filter").Base<Renderer>();
  lua::Class<MeshFilter>("MeshFilter", "Holds the mesh of an object")
      .Base<Component>()
      .Property("mesh", &MeshFilter::mesh, "The filter's own mesh (made on first use)")
      .Property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::SetSharedMesh);
  lua::Class<Shader>("Shader", "Global shader values")
      .Static("SetGlobalFloat", &Shader::SetGlobalFloat, "(name, value)")
      .Static("GetGlobalFloat", &Shader::GetGlobalFloat, "(name)");
}

}  // namespace shell
