#include "tools/lumora-pack/AssetImporter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "platform/assets/AnimationClip.h"
#include "platform/assets/AnimatorController.h"
#include "platform/assets/AssetData.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/assets/Texture.h"
#include "platform/base/BoundedJson.h"
#include "platform/base/Math.h"
#include "tools/lumora-pack/PackError.h"
#include "tools/lumora-pack/SourcePath.h"
#include "tools/lumora-pack/TimelineImporter.h"

namespace shell::pack {
namespace {

using json = nlohmann::json;

// Gap between atlas sprites, in pixels, at most.
constexpr int64_t kMaxPadding = 256;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  if (!std::filesystem::is_regular_file(p)) throw PackError("cannot read " + p.string() + ": not a regular file");
  std::ifstream in(p, std::ios::binary);
  if (!in) throw PackError("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

json ReadJson(const std::filesystem::path& p) {
  auto b = ReadBytes(p);
  try {
    return BoundedJson::Parse(b.begin(), b.end());
  } catch (const json::exception& e) {
    throw PackError(p.string() + ": not valid JSON: " + e.what());
  }
}

// Validates an encoded record with the client's own decoder.
template <class T>
std::vector<uint8_t> Checked(const std::string& where, std::vector<uint8_t> payload) {
  try {
    T::Decode("check", payload);
  } catch (const AssetDataError& e) {
    throw PackError(where + ": " + e.what());
  }
  return payload;
}

float Num(const json& v, const std::string& where) {
  if (!v.is_number()) throw PackError(where + ": number expected, got " + BoundedJson::Excerpt(v));
  return v.get<float>();
}

// A whole number from `min` to `max`.
int32_t Int(const json& v, int32_t min, int32_t max, const std::string& where) {
  const bool inRange = v.is_number_unsigned()
                           ? v.get<uint64_t>() <= uint64_t(max)
                           : v.is_number_integer() && v.get<int64_t>() >= min && v.get<int64_t>() <= max;
  if (!inRange)
    throw PackError(where + ": a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                    " expected, got " + BoundedJson::Excerpt(v));
  return int32_t(v.get<int64_t>());
}

std::vector<float> Nums(const json& v, size_t minN, size_t maxN, const std::string& where) {
  if (!v.is_array() || v.size() < minN || v.size() > maxN)
    throw PackError(where + ": array of " + std::to_string(minN) + " to " + std::to_string(maxN) + " numbers expected");
  std::vector<float> out;
  for (auto& x : v) out.push_back(Num(x, where));
  return out;
}

Vector3 Vec3Of(const json& o, const char* key, Vector3 def, const std::string& where) {
  if (!o.contains(key)) return def;
  auto n = Nums(o[key], 3, 3, where + "." + key);
  return {n[0], n[1], n[2]};
}

// The array (or object) under `key`, or an empty one when absent.
const json& Member(const json& o, const char* key, bool array, const std::string& where) {
  static const json kEmptyArray = json::array(), kEmptyObject = json::object();
  if (!o.is_object() || !o.contains(key)) return array ? kEmptyArray : kEmptyObject;
  const json& v = o[key];
  if (array ? !v.is_array() : !v.is_object())
    throw PackError(where + ": \"" + key + "\" must be " + (array ? "an array" : "an object"));
  return v;
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Pictures are decoded as the client decodes them, so that a source the client would
// refuse (another format, a broken structure, too many pixels) stops the build.
Image Decode(const std::vector<uint8_t>& bytes, const std::string& where) {
  Texture2D tex(1, 1);
  if (!tex.LoadImage(bytes)) throw PackError(where + ": not a PNG or JPEG image the client can decode");
  Image img{tex.width(), tex.height(), std::vector<uint8_t>(size_t(tex.width()) * size_t(tex.height()) * 4)};
  // The texture keeps the bottom row first; images here are top row first.
  const size_t row = size_t(img.width) * 4;
  for (int y = 0; y < img.height; ++y)
    std::copy_n(tex.rawPixels().data() + size_t(img.height - 1 - y) * row, row, img.rgba.data() + size_t(y) * row);
  return img;
}

std::vector<uint8_t> TextureHeader(uint32_t w, uint32_t h, uint8_t encoding) {
  AssetDataWriter t;
  t.U32(w);
  t.U32(h);
  t.U8(encoding);
  t.U8(0);
  t.U8(0);
  t.U8(0);
  return t.Take();
}

std::vector<uint8_t> SpriteRecord(const std::string& texture, Rect rect, Vector2 pivot, float ppu) {
  AssetDataWriter w;
  w.String(texture);
  w.Rectangle(rect);
  w.Vec2(pivot);
  w.F32(ppu);
  return w.Take();
}

std::vector<ImportedAsset> ImportImage(const std::filesystem::path& file, const std::string& name) {
  auto bytes = ReadBytes(file);
  const Image img = Decode(bytes, file.string());  // the whole image must decode, not just its header
  const int w = img.width, h = img.height;
  auto payload = TextureHeader(uint32_t(w), uint32_t(h), 1);
  payload.insert(payload.end(), bytes.begin(), bytes.end());
  std::vector<ImportedAsset> out;
  out.push_back({name, AssetKind::Texture, std::move(payload)});
  out.push_back({name, AssetKind::Sprite,
                 SpriteRecord(name, Rect{0, 0, float(w), float(h)}, Vector2{0.5f, 0.5f}, 100.f)});
  return out;
}

// Packs the listed images into one RGBA page, row by row, tallest first.
std::vector<ImportedAsset> ImportAtlas(const std::filesystem::path& root, const std::filesystem::path& file,
                                       const std::string& name) {
  json j = ReadJson(file);
  const std::string where = file.string();
  if (!j.is_object() || !j.contains("sprites") || !j["sprites"].is_array() || j["sprites"].empty())
    throw PackError(where + ": \"sprites\" must list the images of the atlas");
  int padding = 2;
  if (j.contains("padding")) {
    const json& p = j["padding"];
    if (!p.is_number_integer() || p.get<int64_t>() < 0 || p.get<int64_t>() > kMaxPadding)
      throw PackError(where + ".padding: a whole number of pixels from 0 to " + std::to_string(kMaxPadding) +
                      " expected, got " + BoundedJson::Excerpt(p));
    padding = p.get<int>();
  }
  float ppu = j.contains("pixelsPerUnit") ? Num(j["pixelsPerUnit"], where + ".pixelsPerUnit") : 100.f;
  Vector2 pivot{0.5f, 0.5f};
  if (j.contains("pivot")) {
    auto p = Nums(j["pivot"], 2, 2, where + ".pivot");
    pivot = {p[0], p[1]};
  }
  struct Item {
    std::string sprite;
    Image img;
    int x = 0, y = 0;
  };
  std::vector<Item> items;
  std::set<std::string> names;
  for (auto& s : j["sprites"]) {
    if (!s.is_string()) throw PackError(where + ": sprite entries are image paths relative to the source folder");
    std::filesystem::path rel = s.get<std::string>();
    if (!IsPlainRelativePath(rel))
      throw PackError(where + ": sprite path " + rel.string() + " must be relative to the source folder, without \"..\"");
    std::filesystem::path img = root / rel;
    InsideSourceFile(root, img, where);
    std::string sprite = img.stem().string();
    if (!names.insert(sprite).second) throw PackError(where + ": two sprites named " + sprite);
    items.push_back({sprite, Decode(ReadBytes(img), img.string())});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.img.height != b.img.height ? a.img.height > b.img.height : a.sprite < b.sprite;
  });
  int64_t area = 0;
  int maxW = 0;
  for (auto& i : items) {
    area += int64_t(i.img.width + padding) * (i.img.height + padding);
    maxW = std::max(maxW, i.img.width + padding);
  }
  int width = 1;
  while (width < std::max<int64_t>(maxW, int64_t(std::ceil(std::sqrt(double(area)))))) width *= 2;
  int x = 0, y = 0, rowH = 0;
  for (auto& i : items) {
    if (x + i.img.width > width) {
      x = 0;
      y += rowH + padding;
      rowH = 0;
    }
    i.x = x;
    i.y = y;
    x += i.img.width + padding;
    rowH = std::max(rowH, i.img.height);
  }
  int height = 1;
  while (height < y + rowH) height *= 2;
  if (width > 8192 || height > 8192) throw PackError(where + ": atlas page beyond 8192 pixels");
  // Placed top-down; stored in texture space, bottom row first, rectangles from the bottom.
  std::vector<uint8_t> page(size_t(width) * size_t(height) * 4, 0);
  for (auto& i : items) {
    for (int r = 0; r < i.img.height; ++r)
      std::copy_n(i.img.rgba.data() + size_t(r) * size_t(i.img.width) * 4, size_t(i.img.width) * 4,
                  page.data() + (size_t(height - 1 - (i.y + r)) * size_t(width) + size_t(i.x)) * 4);
    i.y = height - i.y - i.img.height;
  }

  auto texture = TextureHeader(uint32_t(width), uint32_t(height), 0);
  texture.insert(texture.end(), page.begin(), page.end());
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sprite < b.sprite; });
  AssetDataWriter atlas;
  atlas.U32(uint32_t(items.size()));
  for (auto& i : items) {
    atlas.String(i.sprite);
    atlas.String(name);
    atlas.Rectangle({float(i.x), float(i.y), float(i.img.width), float(i.img.height)});
    atlas.Vec2(pivot);
    atlas.F32(ppu);
  }
  std::vector<ImportedAsset> out;
  out.push_back({name, AssetKind::SpriteAtlas, atlas.Take()});
  out.push_back({name, AssetKind::Texture, std::move(texture)});
  return out;
}

AssetReference Reference(const json& v, const std::string& defaultKind, const Resolver& resolve,
                         std::set<std::string>& deps) {
  ResolvedReference r = resolve(v.get<std::string>(), defaultKind);
  if (!r.bundle.empty()) deps.insert(r.bundle);
  return {r.kind, r.bundle, r.name};
}

FieldValue Field(const json& v, const std::string& where, const Resolver& resolve, std::set<std::string>& deps) {
  if (v.is_null()) return std::monostate{};
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    auto n = Nums(v, 1, 4, where);
    std::array<float, 4> a{};
    std::copy(n.begin(), n.end(), a.begin());
    return a;
  }
  if (v.is_object() && v.contains("asset") && v["asset"].is_string())
    return Reference(v["asset"], v.value("kind", ""), resolve, deps);
  throw PackError(where + ": unsupported field value " + BoundedJson::Excerpt(v));
}

TemplateNode Node(const json& o, const std::string& where, const std::string& defaultName, const Resolver& resolve,
                  std::set<std::string>& deps, int depth) {
  if (!o.is_object()) throw PackError(where + ": node must be an object");
  if (depth > ObjectTemplate::kMaxDepth) throw PackError(where + ": nested too deeply");
  TemplateNode n;
  n.name = o.value("name", defaultName);
  n.active = o.value("active", true);
  if (o.contains("layer")) n.layer = Int(o["layer"], INT32_MIN, INT32_MAX, where + ".layer");
  n.localPosition = Vec3Of(o, "position", {}, where);
  n.localScale = Vec3Of(o, "scale", Vector3::One(), where);
  if (o.contains("rotation")) {
    auto r = Nums(o["rotation"], 3, 4, where + ".rotation");
    n.localRotation = r.size() == 3 ? Quaternion::Euler(r[0], r[1], r[2]) : Quaternion{r[0], r[1], r[2], r[3]};
  }
  for (auto& c : Member(o, "components", true, where)) {
    if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
      throw PackError(where + ": each component needs a \"type\"");
    ComponentRecord rec;
    rec.type = c["type"].get<std::string>();
    for (auto& [k, v] : Member(c, "fields", false, where).items())
      rec.fields.emplace_back(k, Field(v, where + "." + rec.type + "." + k, resolve, deps));
    n.components.push_back(std::move(rec));
  }
  int i = 0;
  for (auto& c : Member(o, "children", true, where))
    n.children.push_back(Node(c, where + ".children[" + std::to_string(i++) + "]", "", resolve, deps, depth + 1));
  return n;
}

std::vector<uint8_t> MaterialRecord(const json& j, const std::string& where, const Resolver& resolve,
                                    std::set<std::string>& deps) {
  if (!j.is_object()) throw PackError(where + ": material must be an object");
  AssetDataWriter w;
  w.String(j.value("shader", ""));
  json props = Member(j, "properties", false, where);
  w.U32(uint32_t(props.size()));
  for (auto& [k, v] : props.items()) {
    std::string at = where + "." + k;
    w.String(k);
    auto four = [&](const json& a, float pad) {
      auto n = Nums(a, 1, 4, at);
      n.resize(4, pad);
      for (float f : n) w.F32(f);
    };
    if (v.is_number()) {
      w.U8(0);
      w.F32(v.get<float>());
    } else if (v.is_array() || (v.is_object() && v.contains("color"))) {
      w.U8(1);
      four(v.is_array() ? v : v["color"], 1.f);  // a missing alpha is opaque
    } else if (v.is_object() && v.contains("vector")) {
      w.U8(2);
      four(v["vector"], 0.f);
    } else if (v.is_object() && v.contains("texture") && v["texture"].is_string()) {
      AssetReference r = Reference(v["texture"], "Texture2D", resolve, deps);
      if (r.kind != AssetKind::Texture) throw PackError(at + ": texture reference to a non-texture");
      w.U8(3);
      w.String(r.bundle);
      w.String(r.name);
    } else {
      throw PackError(at + ": unsupported material property " + BoundedJson::Excerpt(v));
    }
  }
  return w.Take();
}

std::vector<uint8_t> MeshRecord(const json& j, const std::string& where) {
  Mesh m;
  for (auto& v : Member(j, "vertices", true, where)) {
    auto n = Nums(v, 3, 3, where + ".vertices");
    m.vertices.push_back({n[0], n[1], n[2]});
  }
  for (auto& v : Member(j, "uv", true, where)) {
    auto n = Nums(v, 2, 2, where + ".uv");
    m.uv.push_back({n[0], n[1]});
  }
  for (auto& v : Member(j, "triangles", true, where)) {
    m.triangles.push_back(Int(v, INT32_MIN, INT32_MAX, where + ".triangles"));
  }
  return Checked<Mesh>(where, m.Encode());
}

template <class E>
E Named(const json& v, std::initializer_list<std::pair<const char*, E>> names, const std::string& where) {
  for (auto& [n, e] : names)
    if (v.is_string() ? v.get<std::string>() == n : v.is_number_integer() && v.get<int64_t>() == int64_t(e)) return e;
  throw PackError(where + ": unknown value " + BoundedJson::Excerpt(v));
}

std::vector<uint8_t> ClipRecord(const json& j, const std::string& where) {
  AnimationClip c;
  c.length = j.contains("length") ? Num(j["length"], where + ".length") : 0;
  c.frameRate = j.contains("frameRate") ? Num(j["frameRate"], where + ".frameRate") : 30;
  if (j.contains("wrapMode"))
    c.wrapMode = Named<WrapMode>(j["wrapMode"],
                                 {{"Once", WrapMode::Once}, {"Loop", WrapMode::Loop}, {"PingPong", WrapMode::PingPong},
                                  {"ClampForever", WrapMode::ClampForever}},
                                 where + ".wrapMode");
  for (auto& cv : Member(j, "curves", true, where)) {
    AnimationClip::Curve curve;
    curve.path = cv.value("path", "");
    curve.property = cv.value("property", "");
    for (auto& k : Member(cv, "keys", true, where)) {
      auto n = Nums(k, 2, 2, where + ".keys");
      curve.keys.push_back({n[0], n[1]});
    }
    c.curves.push_back(std::move(curve));
  }
  return Checked<AnimationClip>(where, c.Encode());
}

std::vector<uint8_t> ControllerRecord(const json& j, const std::string& where) {
  using AC = AnimatorController;
  AC c;
  for (auto& p : Member(j, "parameters", true, where))
    c.parameters.push_back(
        {p.value("name", ""),
         Named<AC::ParameterType>(p.value("type", json("Float")),
                                  {{"Float", AC::ParameterType::Float}, {"Int", AC::ParameterType::Int},
                                   {"Bool", AC::ParameterType::Bool}, {"Trigger", AC::ParameterType::Trigger}},
                                  where + ".parameters"),
         p.contains("default") ? Num(p["default"], where + ".default") : 0.f});
  std::map<std::string, int32_t> index;
  for (auto& s : Member(j, "states", true, where)) {
    index[s.value("name", "")] = int32_t(c.states.size());
    c.states.push_back({s.value("name", ""), s.value("motion", ""), s.contains("speed") ? Num(s["speed"], where) : 1.f});
  }
  auto state = [&](const json& v, bool anyAllowed) -> int32_t {
    if (anyAllowed && v == "any") return -1;
    if (v.is_string() && index.count(v.get<std::string>())) return index[v.get<std::string>()];
    throw PackError(where + ": unknown state " + BoundedJson::Excerpt(v));
  };
  c.defaultState = j.contains("defaultState") ? state(j["defaultState"], false) : (c.states.empty() ? -1 : 0);
  for (auto& t : Member(j, "transitions", true, where))
    c.transitions.push_back(
        {state(t.value("from", json("any")), true), state(t.value("to", json()), false), t.value("parameter", ""),
         Named<AC::ConditionMode>(t.value("mode", json("If")),
                                  {{"If", AC::ConditionMode::If}, {"IfNot", AC::ConditionMode::IfNot},
                                   {"Greater", AC::ConditionMode::Greater}, {"Less", AC::ConditionMode::Less},
                                   {"Equals", AC::ConditionMode::Equals}, {"NotEqual", AC::ConditionMode::NotEqual}},
                                  where + ".mode"),
         t.contains("threshold") ? Num(t["threshold"], where) : 0.f});
  return Checked<AnimatorController>(where, c.Encode());
}

const std::map<std::string, AssetKind>& Extensions() {
  static const std::map<std::string, AssetKind> m = {
      {".txt", AssetKind::Text},           {".json", AssetKind::Text},
      {".xml", AssetKind::Text},           {".bytes", AssetKind::Text},
      {".csv", AssetKind::Text},           {".pb", AssetKind::Text},
      {".png", AssetKind::Texture},        {".jpg", AssetKind::Texture},
      {".jpeg", AssetKind::Texture},       {".spriteatlas", AssetKind::SpriteAtlas},
      {".prefab", AssetKind::ObjectTemplate}, {".mat", AssetKind::Material},
      {".mesh", AssetKind::Mesh},          {".wav", AssetKind::AudioClip},
      {".ogg", AssetKind::AudioClip},
      {".anim", AssetKind::AnimationClip}, {".controller", AssetKind::AnimatorController},
      {".skel", AssetKind::SkeletonData},  {".timeline", AssetKind::Timeline},
  };
  return m;
}

std::vector<ImportedAsset> ImportAs(AssetKind kind, const std::filesystem::path& root, const std::filesystem::path& file,
                                    const std::string& name, const std::string& where, const Resolver& resolve,
                                    std::set<std::string>& deps) {
  switch (kind) {
    case AssetKind::Text:
      return {{name, AssetKind::Text, ReadBytes(file)}};
    case AssetKind::SkeletonData:
      return {{name, AssetKind::SkeletonData, ReadBytes(file)}};
    case AssetKind::Texture:
      return ImportImage(file, name);
    case AssetKind::SpriteAtlas:
      return ImportAtlas(root, file, name);
    case AssetKind::AudioClip: {
      auto wav = ReadBytes(file);
      return {{name, AssetKind::AudioClip, Checked<AudioClip>(where, std::move(wav))}};
    }
    case AssetKind::ObjectTemplate: {
      TemplateNode root = Node(ReadJson(file), where, file.stem().string(), resolve, deps, 0);
      return {{name, AssetKind::ObjectTemplate, Checked<ObjectTemplate>(where, ObjectTemplate::Encode(root))}};
    }
    case AssetKind::Material:
      return {{name, AssetKind::Material, MaterialRecord(ReadJson(file), where, resolve, deps)}};
    case AssetKind::Mesh:
      return {{name, AssetKind::Mesh, MeshRecord(ReadJson(file), where)}};
    case AssetKind::AnimationClip:
      return {{name, AssetKind::AnimationClip, ClipRecord(ReadJson(file), where)}};
    case AssetKind::AnimatorController:
      return {{name, AssetKind::AnimatorController, ControllerRecord(ReadJson(file), where)}};
    case AssetKind::Timeline:
      return {ImportTimeline(file, name, where)};
    default:
      break;
  }
  throw PackError(where + ": unsupported asset type");
}

}  // namespace

bool AssetImporter::Supports(const std::string& ext) { return Extensions().count(ext) > 0; }

AssetKind AssetImporter::MainKind(const std::string& ext) { return Extensions().at(ext); }

std::vector<ImportedAsset> AssetImporter::Import(const std::filesystem::path& root, const std::filesystem::path& file,
                                                 const std::string& logicalPath, const std::string& name,
                                                 const Resolver& resolve, std::set<std::string>& deps) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const std::string where = logicalPath;
  try {
    return ImportAs(MainKind(ext), root, file, name, where, resolve, deps);
  } catch (const json::exception& e) {
    throw PackError(where + ": " + e.what());  // a value of another type than the member takes
  }
}

}  // namespace shell::pack
