#include "camera/LoadMap.h"

#include <cmath>
#include <map>

#include "platform/assets/Asset.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Format.h"
#include "platform/render/PostProcess.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneObject.h"

namespace shell {

namespace {
std::map<std::string, Ref<MapData>>& MapDataByName() {
  static std::map<std::string, Ref<MapData>> assets;
  return assets;
}
}  // namespace

MapData* MapData::Named(const std::string& name) {
  Ref<MapData>& slot = MapDataByName()[name];
  if (!slot) {
    auto data = std::make_unique<MapData>();
    data->name = name;
    slot = AssetStore::Adopt(std::move(data));
  }
  return slot.Get();
}

MapData* MapData::Find(const std::string& name) {
  auto it = MapDataByName().find(name);
  return it == MapDataByName().end() ? nullptr : it->second.Get();
}

std::vector<int32_t>& LoadMap::PointsOf(float key) {
  auto [it, fresh] = colorIndex_.try_emplace(key, colorPoint_.size());
  if (fresh) colorPoint_.emplace_back(key, std::vector<int32_t>{});
  return colorPoint_[it->second].second;
}

void LoadMap::Start() { Build(); }

void LoadMap::Build() {
  if (!tileMap) tileMap = sceneObject()->GetComponentInChildren<Tilemap>(true);
  Tilemap* map = tileMap.Get();
  colorPoint_.clear();
  colorIndex_.clear();
  for (size_t k = 0; k < sourceTexs.size(); ++k) {
    Texture2D* tex = sourceTexs[k].Get();
    TileBase* tile = k < tileBaseList.size() ? tileBaseList[k].Get() : nullptr;
    if (!tex || tex->width() != kGrid || tex->height() != kGrid) {
      EngineLog::Write(LogType::Error, FormatText("LoadMap: source texture {0} is not a {1} x {1} mask; skipped", k, kGrid));
      continue;
    }
    const uint8_t* px = tex->rawPixels().data();
    // alpha / 255 > 0.3 holds from 77 up (76.5 / 255 = 0.3).
    for (int x = 0; x < kGrid; ++x)
      for (int y = 0; y < kGrid; ++y) {
        const uint8_t* p = px + 4 * (static_cast<size_t>(x) + static_cast<size_t>(kGrid) * y);
        if (p[3] / 255.0f <= 0.3f) continue;
        PointsOf(static_cast<float>(p[0])).push_back(x * 10000 + y);
        if (map) map->SetTile({x, y, 0}, tile);
      }
  }
  if (map) {
    Vector3Int s = map->size();
    EngineLog::Write(LogType::Log, FormatText("tile map size ({0}, {1}, {2})", s.x, s.y, s.z));
  }
  if (MapData* data = mapData.Get()) {
    std::vector<ConinentInfo> list;
    list.reserve(colorPoint_.size());
    for (size_t i = 0; i < colorPoint_.size(); ++i) {
      ConinentInfo info;
      info.Id = static_cast<int32_t>(i);
      info.OwnPoint = colorPoint_[i].second;
      list.push_back(std::move(info));
    }
    data->coninentInfoList = std::move(list);
  }
}

void CityNightMgr::SetDayToNight(float value) {
  DayToNight = value;
  Publish();
}

void CityNightMgr::Publish() {
  if (std::fabs(DayToNight - oldValue) >= 0.001f) {
    oldValue = DayToNight;
    Shader::SetGlobalFloat("_DayToNight", DayToNight);
  }
}

void FogMaskBlur::OnRenderImage(RenderTexture& source, RenderTexture& destination) {
  Material* m = PostprocessMaterial.Get();
  if (!m) {
    PostProcess::Copy(source, destination);
    return;
  }
  RenderTexture* temp = RenderTexture::GetTemporary(source.width(), source.height());
  PostProcess::Blit(source, *temp, *m, 0);
  PostProcess::Blit(*temp, destination, *m, 1);
  RenderTexture::ReleaseTemporary(temp);
}

}  // namespace shell
