#include "platform/assets/ObjectTemplate.h"

#include <cstring>
#include <unordered_map>

#include "platform/assets/AssetData.h"
#include "platform/scene/SceneObject.h"

namespace shell {
namespace {

std::unordered_map<std::string, ObjectTemplate::ComponentFactory>& Factories() {
  static auto* f = new std::unordered_map<std::string, ObjectTemplate::ComponentFactory>();
  return *f;
}

void WriteValue(AssetDataWriter& w, const FieldValue& v) {
  w.U8(static_cast<uint8_t>(v.index()));
  switch (v.index()) {
    case 0: break;
    case 1: w.Bool(std::get<bool>(v)); break;
    case 2: {
      double d = std::get<double>(v);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      w.U64(bits);
      break;
    }
    case 3: w.String(std::get<std::string>(v)); break;
    case 4:
      for (float f : std::get<std::array<float, 4>>(v)) w.F32(f);
      break;
    case 5: {
      auto& r = std::get<AssetReference>(v);
      w.U8(static_cast<uint8_t>(r.kind));
      w.String(r.bundle);
      w.String(r.name);
      break;
    }
  }
}

FieldValue ReadValue(AssetDataReader& r) {
  switch (r.U8()) {
    case 0: return std::monostate{};
    case 1: return r.Bool();
    case 2: {
      uint64_t bits = r.U64();
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    case 3: return r.String();
    case 4: {
      std::array<float, 4> a{};
      for (float& f : a) f = r.F32();
      return a;
    }
    case 5: {
      AssetReference ref;
      uint8_t kind = r.U8();
      if (!IsKnownAssetKind(kind)) throw AssetDataError("bad asset kind in reference");
      ref.kind = static_cast<AssetKind>(kind);
      ref.bundle = r.String();
      ref.name = r.String();
      return ref;
    }
  }
  throw AssetDataError("bad field tag");
}

void WriteNode(AssetDataWriter& w, const TemplateNode& n) {
  w.String(n.name);
  w.Bool(n.active);
  w.I32(n.layer);
  w.Vec3(n.localPosition);
  w.Quat(n.localRotation);
  w.Vec3(n.localScale);
  w.U32(static_cast<uint32_t>(n.components.size()));
  for (auto& c : n.components) {
    w.String(c.type);
    w.U32(static_cast<uint32_t>(c.fields.size()));
    for (auto& [k, v] : c.fields) {
      w.String(k);
      WriteValue(w, v);
    }
  }
  w.U32(static_cast<uint32_t>(n.children.size()));
  for (auto& c : n.children) WriteNode(w, c);
}

// Smallest encoded node: empty name, flags, layer, transform, two counts.
constexpr size_t kMinNode = 4 + 1 + 4 + 12 + 16 + 12 + 4 + 4;

void ReadNode(AssetDataReader& r, TemplateNode& n, int depth, uint32_t& nodes) {
  if (depth > ObjectTemplate::kMaxDepth) throw AssetDataError("template nested too deeply");
  if (++nodes > ObjectTemplate::kMaxNodes) throw AssetDataError("template has too many nodes");
  n.name = r.String();
  n.active = r.Bool();
  n.layer = r.I32();
  n.localPosition = r.Vec3();
  n.localRotation = r.Quat();
  n.localScale = r.Vec3();
  uint32_t nc = r.Count(8);
  n.components.resize(nc);
  for (auto& c : n.components) {
    c.type = r.String();
    uint32_t nf = r.Count(5);
    c.fields.reserve(nf);
    for (uint32_t i = 0; i < nf; ++i) {
      std::string key = r.String();
      c.fields.emplace_back(std::move(key), ReadValue(r));
    }
  }
  uint32_t nk = r.Count(kMinNode);
  n.children.resize(nk);
  for (auto& c : n.children) ReadNode(r, c, depth + 1, nodes);
}

SceneObject* Build(const TemplateNode& n, SceneObject* parent) {
  SceneObject* obj = SceneObject::Create(n.name);
  if (!parent) obj->SetActive(false);  // the root is activated once the hierarchy is complete
  if (parent) obj->SetParent(parent, false);
  obj->SetLayer(n.layer);
  Transform* t = obj->transform();
  t->SetLocalPosition(n.localPosition);
  t->SetLocalRotation(n.localRotation);
  t->SetLocalScale(n.localScale);
  for (auto& c : n.components) {
    auto it = Factories().find(c.type);
    if (it != Factories().end())
      it->second(*obj, c);
    else
      obj->AddComponent<ComponentData>(c);
  }
  for (auto& child : n.children) Build(child, obj);
  if (parent && !n.active) obj->SetActive(false);
  return obj;
}

}  // namespace

void ObjectTemplate::RegisterComponentType(std::string type, ComponentFactory factory) {
  if (factory)
    Factories()[std::move(type)] = std::move(factory);
  else
    Factories().erase(type);
}

SceneObject* ObjectTemplate::Instantiate(SceneObject* parent) const {
  SceneObject* root = Build(root_, nullptr);
  if (parent) root->SetParent(parent, false);
  if (root_.active) root->SetActive(true);
  return root;
}

std::vector<uint8_t> ObjectTemplate::Encode(const TemplateNode& root) {
  AssetDataWriter w;
  WriteNode(w, root);
  return w.Take();
}

std::unique_ptr<ObjectTemplate> ObjectTemplate::Decode(const std::string& name, std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  TemplateNode root;
  uint32_t nodes = 0;
  ReadNode(r, root, 0, nodes);
  r.ExpectEnd();
  auto t = std::make_unique<ObjectTemplate>(std::move(root));
  t->SetName(name);
  return t;
}

}  // namespace shell
