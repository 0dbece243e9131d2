#include "platform/assets/Material.h"

namespace shell {

float MaterialPropertyBlock::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

Color MaterialPropertyBlock::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? Color{} : it->second;
}

Vector3 MaterialPropertyBlock::GetVector(std::string_view name) const {
  auto it = vectors_.find(name);
  return it == vectors_.end() ? Vector3{} : it->second;
}

Texture* MaterialPropertyBlock::GetTexture(std::string_view name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second.Get();
}

bool MaterialPropertyBlock::HasProperty(std::string_view name) const {
  return floats_.count(name) || colors_.count(name) || vectors_.count(name) || vectors4_.count(name) ||
         textures_.count(name);
}

void MaterialPropertyBlock::Clear() {
  floats_.clear();
  colors_.clear();
  vectors_.clear();
  textures_.clear();
  vectors4_.clear();
}

Material::Material(const Material& source)
    : Object(),
      shaderName_(source.shaderName_),
      name_(source.name_),
      renderQueue_(source.renderQueue_),
      properties_(source.properties_) {}

}  // namespace shell
