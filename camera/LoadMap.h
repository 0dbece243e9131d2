#pragma once
// World-map content: LoadMap builds the map's tile map from 1500 x 1500 mask textures and
// groups the map's cells into continents by colour into a MapData asset; CityNightMgr
// publishes the day-to-night blend to all shaders; FogMaskBlur softens the fog mask with a
// two-pass post-processing material after its camera has rendered. Content places them in
// object templates (camera/MapTemplates.cpp). Main thread only.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/assets/Material.h"
#include "platform/assets/Texture.h"
#include "platform/render/ImageEffect.h"
#include "platform/render/Tilemap.h"
#include "platform/scene/Component.h"

namespace shell {

struct ConinentInfo {
  int32_t Id = 0;
  std::string Name;
  Color color;
  std::vector<int32_t> OwnPoint;  // point ids x * 10000 + y
  std::vector<int32_t> CountryId;
};

struct Country {
  int32_t Id = 0;
  std::string Name;
  Color color;
  std::vector<int32_t> OwnPoint;
};

// The world map's data asset. Scene content names it; the first use of a name makes it
// (owned by the asset store), later uses find the same one.
class MapData : public Object {
 public:
  static MapData* Named(const std::string& name);
  // The asset of that name, or null when none was made.
  static MapData* Find(const std::string& name);

  std::string name;
  std::vector<ConinentInfo> coninentInfoList;
  std::vector<Country> countryInfoList;
};

class MapResourceInfo : public Object {};

class LoadMap : public Component {
 public:
  static constexpr int kGrid = 1500;

  int32_t width = kGrid, height = kGrid;  // the grid is 1500 x 1500 whatever these hold
  Ref<Tilemap> tileMap;
  std::vector<Ref<TileBase>> tileBaseList;
  std::vector<Ref<Texture2D>> sourceTexs;
  Ref<MapData> mapData;

  // Point ids per red value x 255, in the order the values were first seen.
  const std::vector<std::pair<float, std::vector<int32_t>>>& colorPoint() const { return colorPoint_; }

  void Start() override;
  // The build the start runs: tiles from every texture, then the continents.
  void Build();

 private:
  std::vector<int32_t>& PointsOf(float key);
  std::vector<std::pair<float, std::vector<int32_t>>> colorPoint_;
  std::unordered_map<float, size_t> colorIndex_;
};

class CityNightMgr : public Component {
 public:
  float DayToNight = 0;
  float oldValue = 0;
  // Sets the value and publishes it at once (an edit).
  void SetDayToNight(float value);
  // Publishes "_DayToNight" when the value moved by 0.001 or more since the last time.
  void Publish();
  void Update() override { Publish(); }
};

// On a camera's object: runs each time the camera has rendered (an image effect).
class FogMaskBlur : public Component, public ImageEffect {
 public:
  Ref<Material> PostprocessMaterial;
  // Source -> pass 0 -> a single-channel temporary target -> pass 1 -> destination. Without
  // a material the destination gets the source unchanged. Throws std::invalid_argument for
  // a material whose shader has no such passes.
  void OnRenderImage(RenderTexture& source, RenderTexture& destination) override;
};

}  // namespace shell
