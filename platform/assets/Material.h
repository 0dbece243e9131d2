#pragma once
// Materials: a shader name and named properties (floats, colours, vectors, textures).
// A property block holds per-renderer overrides of the same kinds. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/assets/Texture.h"
#include "platform/base/Math.h"
#include "platform/scene/Object.h"

namespace shell {

class MaterialPropertyBlock {
 public:
  void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
  void SetColor(std::string_view name, Color value) { colors_[std::string(name)] = value; }
  void SetVector(std::string_view name, Vector3 value) { vectors_[std::string(name)] = value; }
  void SetTexture(std::string_view name, Texture* value) { textures_[std::string(name)] = Ref<Texture>(value); }
  void SetVector4(std::string_view name, Vector4 value) { vectors4_[std::string(name)] = value; }
  // Values not set read as 0, white, zero and null.
  Vector4 GetVector4(std::string_view name) const {
    auto it = vectors4_.find(name);
    return it == vectors4_.end() ? Vector4{} : it->second;
  }
  float GetFloat(std::string_view name) const;
  Color GetColor(std::string_view name) const;
  Vector3 GetVector(std::string_view name) const;
  Texture* GetTexture(std::string_view name) const;
  bool HasProperty(std::string_view name) const;
  bool isEmpty() const {
    return floats_.empty() && colors_.empty() && vectors_.empty() && vectors4_.empty() && textures_.empty();
  }
  void Clear();

 private:
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, Vector3, std::less<>> vectors_;
  std::map<std::string, Ref<Texture>, std::less<>> textures_;
  std::map<std::string, Vector4, std::less<>> vectors4_;
};

class Material : public Object {
 public:
  explicit Material(std::string shaderName) : shaderName_(std::move(shaderName)) {}
  // A copy of `source`: same shader, name and properties; an independent object.
  explicit Material(const Material& source);

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& shaderName() const { return shaderName_; }
  int renderQueue() const { return renderQueue_; }
  void SetRenderQueue(int queue) { renderQueue_ = queue; }
  MaterialPropertyBlock& properties() { return properties_; }
  const MaterialPropertyBlock& properties() const { return properties_; }

  void SetFloat(std::string_view n, float v) { properties_.SetFloat(n, v); }
  float GetFloat(std::string_view n) const { return properties_.GetFloat(n); }
  void SetColor(std::string_view n, Color v) { properties_.SetColor(n, v); }
  Color GetColor(std::string_view n) const { return properties_.GetColor(n); }
  void SetTexture(std::string_view n, Texture* v) { properties_.SetTexture(n, v); }
  Texture* GetTexture(std::string_view n) const { return properties_.GetTexture(n); }

 private:
  std::string shaderName_;
  std::string name_;
  int renderQueue_ = 2000;
  MaterialPropertyBlock properties_;
};

}  // namespace shell
