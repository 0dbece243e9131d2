#pragma once
// Object templates: a stored scene-object hierarchy (names, activity, layers, local
// transforms, component records) that is instantiated into the scene on demand.
// Templates are never changed by instantiation. Main thread only.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/ComponentData.h"
#include "platform/base/Math.h"

namespace shell {

class SceneObject;

struct TemplateNode {
  std::string name;
  bool active = true;
  int32_t layer = 0;
  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale = Vector3::One();
  std::vector<ComponentRecord> components;
  std::vector<TemplateNode> children;
};

class ObjectTemplate final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::ObjectTemplate;
  static constexpr int kMaxDepth = 64;
  static constexpr uint32_t kMaxNodes = 1u << 16;

  explicit ObjectTemplate(TemplateNode root) : root_(std::move(root)) {}
  AssetKind kind() const override { return kKind; }
  const TemplateNode& root() const { return root_; }

  // Creates a new scene object hierarchy from the template in the current engine's scene,
  // under `parent` (local transforms kept) or as a root. Components whose type has a
  // factory are made by it; others become ComponentData. The scene owns the result.
  SceneObject* Instantiate(SceneObject* parent = nullptr) const;

  // Makes the component(s) of a record on `target`. Registered per type name (a null
  // factory removes the registration); main thread.
  using ComponentFactory = std::function<void(SceneObject& target, const ComponentRecord& record)>;
  static void RegisterComponentType(std::string type, ComponentFactory factory);

  // Payload: one node { string name, bool active, i32 layer, Vec3 position, Quat rotation,
  // Vec3 scale, u32 n components { string type, u32 m fields { string key, u8 tag, value } },
  // u32 k children { node } }. Value tags: 0 nil, 1 bool, 2 number (f64 bits as u64),
  // 3 string, 4 four floats, 5 asset reference { u8 kind, string bundle, string name }.
  // Decode throws AssetDataError, also beyond kMaxDepth levels or kMaxNodes nodes.
  static std::vector<uint8_t> Encode(const TemplateNode& root);
  static std::unique_ptr<ObjectTemplate> Decode(const std::string& name, std::span<const uint8_t> payload);

 private:
  TemplateNode root_;
};

}  // namespace shell
