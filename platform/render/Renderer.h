#pragma once
// Renderers: what draws an object (a sprite or a mesh), with a sorting layer and order, a
// material and per-renderer property overrides. Global shader values are shared by every
// material. Main thread only.
#include <memory>
#include <string>

#include "platform/assets/Material.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/Sprite.h"
#include "platform/scene/Component.h"

namespace shell {

class Renderer : public Component {
 public:
  const std::string& sortingLayerName() const { return sortingLayerName_; }
  void SetSortingLayerName(std::string name) { sortingLayerName_ = std::move(name); }
  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  Material* sharedMaterial() const { return material_.Get(); }
  void SetSharedMaterial(Material* m) { material_ = m; }
  // Copies the renderer's overrides into `block` / replaces them with `block`.
  void GetPropertyBlock(MaterialPropertyBlock& block) const { block = block_; }
  void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
  const MaterialPropertyBlock& propertyBlock() const { return block_; }

 private:
  std::string sortingLayerName_ = "Default";
  int sortingOrder_ = 0;
  Ref<Material> material_;
  MaterialPropertyBlock block_;
};

class SpriteRenderer : public Renderer {
 public:
  Sprite* sprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* s) { sprite_ = s; }
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }

 private:
  Ref<Sprite> sprite_;
  Color color_;
};

class MeshRenderer : public Renderer {};

class MeshFilter : public Component {
 public:
  // The filter's own mesh, made on first use (an empty mesh, or a copy of the shared one).
  Mesh* mesh();
  Mesh* sharedMesh() const { return shared_.Get(); }
  void SetSharedMesh(Mesh* m) { shared_ = m; }

 private:
  std::unique_ptr<Mesh> own_;
  Ref<Mesh> shared_;
};

class Shader {
 public:
  static void SetGlobalFloat(std::string_view name, float value);
  // 0 for a value never set.
  static float GetGlobalFloat(std::string_view name);
  static void ClearGlobals();
};

}  // namespace shell
