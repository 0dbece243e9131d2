#pragma once
// Serialised component data: a component type name with named field values, as stored in
// object templates. A type without a registered factory is instantiated as a ComponentData
// component that keeps the record, so nothing of the template is lost.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/scene/Component.h"

namespace shell {

// A reference to an asset: its kind, the bundle holding it ("" = the template's own
// bundle) and its name there.
struct AssetReference {
  AssetKind kind = AssetKind::Text;
  std::string bundle;
  std::string name;
  bool operator==(const AssetReference&) const = default;
};

using FieldValue = std::variant<std::monostate, bool, double, std::string, std::array<float, 4>, AssetReference>;

struct ComponentRecord {
  std::string type;
  std::vector<std::pair<std::string, FieldValue>> fields;  // in stored order
  // The value of a field, or null.
  const FieldValue* Find(std::string_view key) const {
    for (auto& [k, v] : fields)
      if (k == key) return &v;
    return nullptr;
  }
  bool operator==(const ComponentRecord&) const = default;
};

class ComponentData final : public Component {
 public:
  explicit ComponentData(ComponentRecord record) : record_(std::move(record)) {}
  const std::string& type() const { return record_.type; }
  const ComponentRecord& record() const { return record_; }
  const FieldValue* Find(std::string_view key) const { return record_.Find(key); }
  std::unique_ptr<Component> CloneComponent() const override { return std::make_unique<ComponentData>(record_); }

 private:
  ComponentRecord record_;
};

}  // namespace shell
