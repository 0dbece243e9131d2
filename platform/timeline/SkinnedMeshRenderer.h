#pragma once
// A renderer's material slots and its per-renderer property block, as timeline material
// clips drive them. Main thread only.
#include <vector>

#include "platform/assets/Material.h"
#include "platform/scene/Component.h"

namespace shell {

class SkinnedMeshRenderer final : public Component {
 public:
  std::vector<Material*> sharedMaterials() const {
    std::vector<Material*> out;
    for (auto& m : materials_) out.push_back(m.Get());
    return out;
  }
  void SetSharedMaterials(const std::vector<Material*>& mats) {
    materials_.assign(mats.begin(), mats.end());
  }
  Material* sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0].Get(); }
  // Copies the renderer's block into `out`, or stores `block` as the renderer's block.
  void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
  void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
  const MaterialPropertyBlock& propertyBlock() const { return block_; }

 private:
  std::vector<Ref<Material>> materials_;
  MaterialPropertyBlock block_;
};

}  // namespace shell
