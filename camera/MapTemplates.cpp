// World-map components as object templates describe them: the map builder with its mask
// textures, tiles and data asset, the day-to-night value and the fog blur of a camera.
// Textures and materials are named by logical path and loaded through the resource
// manager; tiles and the data asset by name.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <string_view>

#include "camera/LoadMap.h"
#include "engine/Log.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/scene/SceneObject.h"
#include "resources/ResMgr.h"

namespace shell {
namespace {

// List fields are written "<list>.<index>"; more entries than this are refused as content errors.
constexpr size_t kMaxListIndex = 256;

const std::string* Text(const FieldValue& v) { return std::get_if<std::string>(&v); }
// A number that fits an int32, or null.
const double* Int32(const FieldValue& v) {
  const double* d = std::get_if<double>(&v);
  return d && std::isfinite(*d) && *d >= INT32_MIN && *d <= INT32_MAX ? d : nullptr;
}
const double* Number(const FieldValue& v) {
  const double* d = std::get_if<double>(&v);
  return d && std::isfinite(*d) ? d : nullptr;
}

// The index of a "<prefix><index>" key, or false for another key.
bool ListIndex(const std::string& key, std::string_view prefix, size_t& index) {
  if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return false;
  const char* first = key.data() + prefix.size();
  const char* last = key.data() + key.size();
  auto [end, ec] = std::from_chars(first, last, index);
  return ec == std::errc() && end == last;
}

template <class T>
void Put(std::vector<Ref<T>>& list, size_t index, T* value) {
  if (list.size() <= index) list.resize(index + 1);
  list[index] = value;
}

TileBase* TileNamed(const std::string& name) {
  static std::map<std::string, Ref<TileBase>> tiles;
  Ref<TileBase>& slot = tiles[name];
  if (!slot) slot = AssetStore::Adopt(std::make_unique<TileBase>(name));
  return slot.Get();
}

void MakeLoadMap(SceneObject& target, const ComponentRecord& r) {
  auto* m = target.AddComponent<LoadMap>();
  for (auto& [key, value] : r.fields) {
    size_t index = 0;
    if (key == "width" || key == "height") {
      if (const double* d = Int32(value)) (key == "width" ? m->width : m->height) = static_cast<int32_t>(*d);
    } else if (key == "mapData") {
      if (const std::string* name = Text(value)) m->mapData = MapData::Named(*name);
    } else if (ListIndex(key, "sourceTexs.", index) || ListIndex(key, "tileBaseList.", index)) {
      const std::string* text = Text(value);
      if (!text) continue;
      if (index >= kMaxListIndex) {
        Log::Error("LoadMap {0}: {1} is beyond {2} entries; ignored", target.name(), key, kMaxListIndex);
      } else if (key[0] == 't') {
        Put(m->tileBaseList, index, TileNamed(*text));
      } else if (Texture2D* tex = ResMgr::Instance().GetTexture2D(*text)) {
        Put(m->sourceTexs, index, tex);
      } else {
        Log::Error("LoadMap {0}: no texture {1}", target.name(), *text);
      }
    }
  }
}

void MakeCityNight(SceneObject& target, const ComponentRecord& r) {
  auto* n = target.AddComponent<CityNightMgr>();
  if (const FieldValue* v = r.Find("DayToNight"))
    if (const double* d = Number(*v)) n->DayToNight = static_cast<float>(*d);
}

void MakeFogBlur(SceneObject& target, const ComponentRecord& r) {
  auto* f = target.AddComponent<FogMaskBlur>();
  if (const FieldValue* v = r.Find("PostprocessMaterial"))
    if (const std::string* path = Text(*v)) {
      if (Material* m = ResMgr::Instance().GetMaterial(*path))
        f->PostprocessMaterial = m;
      else
        Log::Error("FogMaskBlur {0}: no material {1}", target.name(), *path);
    }
}

const bool kRegistered = [] {
  ObjectTemplate::RegisterComponentType("LoadMap", MakeLoadMap);
  ObjectTemplate::RegisterComponentType("CityNightMgr", MakeCityNight);
  ObjectTemplate::RegisterComponentType("FogMaskBlur", MakeFogBlur);
  return true;
}();

}  // namespace
}  // namespace shell
