#pragma once
// A renderer of a skinned mesh with several material slots; slot 1 is the renderer's
// shared material. Main thread only.
#include <vector>

#include "platform/render/Renderer.h"

namespace shell {

class SkinnedMeshRenderer final : public Renderer {
 public:
  std::vector<Material*> sharedMaterials() const {
    std::vector<Material*> out;
    if (sharedMaterial() || !more_.empty()) out.push_back(sharedMaterial());
    for (auto& m : more_) out.push_back(m.Get());
    return out;
  }
  void SetSharedMaterials(const std::vector<Material*>& mats) {
    SetSharedMaterial(mats.empty() ? nullptr : mats[0]);
    more_.clear();
    for (size_t i = 1; i < mats.size(); ++i) more_.emplace_back(mats[i]);
  }

 private:
  std::vector<Ref<Material>> more_;  // slots 2...
};

}  // namespace shell
