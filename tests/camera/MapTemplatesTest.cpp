// The world-map components as content places them: a packed template with the map
// builder, the day-to-night value and a camera whose fog blur runs after it has rendered,
// instantiated and then reached from Lua as game scripts reach them.
#include <gtest/gtest.h>

#include "camera/LoadMap.h"
#include "platform/assets/AssetData.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/assets/ScreenBuffer.h"
#include "platform/lua/LuaEnv.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageEffect.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneObject.h"
#include "resources/ResMgr.h"
#include "tests/support/BundleFixture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

constexpr int N = LoadMap::kGrid;

// A 1500 x 1500 mask, transparent but for the given cells in `red`.
std::vector<uint8_t> MaskTexture(uint8_t red, const std::vector<std::pair<int, int>>& cells) {
  std::vector<uint8_t> px(size_t(N) * N * 4, 0);
  for (auto [x, y] : cells) {
    uint8_t* p = &px[(size_t(y) * N + size_t(x)) * 4];
    p[0] = red;
    p[3] = 255;
  }
  AssetDataWriter t;
  t.U32(N);
  t.U32(N);
  t.U8(0);
  t.Raw(std::vector<uint8_t>(3, 0));
  t.Raw(px);
  return t.Take();
}

std::vector<uint8_t> BlurMaterial() {
  AssetDataWriter m;
  m.String("Lumora/FogMaskBlur");
  m.U32(1);
  m.String("_BlurRadius");
  m.U8(0);
  m.F32(1);
  return m.Take();
}

ComponentRecord Record(std::string type, std::vector<std::pair<std::string, FieldValue>> fields) {
  return {std::move(type), std::move(fields)};
}

// A test effect placed before the blur: one bright pixel at (5, 5) of the camera's image.
class Dot : public Component, public ImageEffect {
 public:
  void OnRenderImage(RenderTexture& source, RenderTexture& destination) override {
    destination.pixels() = source.pixels();
    destination.pixels()[(5 * size_t(destination.width()) + 5) * 4] = 255;
  }
};

std::map<std::string, std::string> Content(test::BundleSet& set) {
  set.Rules(R"([{"Dir": "Map", "Strategy": "LastDir"}])");
  TemplateNode root;
  root.name = "WorldMap";
  root.components = {Record("LoadMap", {{"mapData", std::string("world")},
                                        {"sourceTexs.0", std::string("Map/mask0.png")},
                                        {"tileBaseList.0", std::string("land")},
                                        {"sourceTexs.999", std::string("Map/mask0.png")}}),
                     Record("CityNightMgr", {{"DayToNight", 0.25}})};
  TemplateNode& tiles = root.children.emplace_back();
  tiles.name = "Tiles";
  tiles.components = {Record("Tilemap", {})};
  TemplateNode& cam = root.children.emplace_back();
  cam.name = "FogCamera";
  cam.components = {
      Record("Camera", {{"orthographic", true}, {"backgroundColor", std::array<float, 4>{0.8f, 0, 0, 1}}}),
      Record("Dot", {}), Record("FogMaskBlur", {{"PostprocessMaterial", std::string("Map/fog.mat")}})};
  AssetBundleBuilder map;
  map.Add("worldmap", AssetKind::ObjectTemplate, ObjectTemplate::Encode(root));
  map.Add("mask0", AssetKind::Texture, MaskTexture(40, {{3, 7}, {10, 2}}));
  map.Add("fog", AssetKind::Material, BlurMaterial());
  set.Bundle("map", map);
  auto files = set.Files();
  files["version.txt"] = "1.0.0";
  return files;
}

EngineConfig SmallScreen() {
  EngineConfig c;
  c.screenWidth = 20;
  c.screenHeight = 10;
  return c;
}

class MapTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjectTemplate::RegisterComponentType("Dot", [](SceneObject& o, const ComponentRecord&) { o.AddComponent<Dot>(); });
    Shader::ClearGlobals();
    ResMgr::PreloadManifest();
  }
  void TearDown() override {
    ObjectTemplate::RegisterComponentType("Dot", nullptr);
    ResMgr::DisposeAll();
  }

  test::VirtualEngine engine_{1.0 / 32, SmallScreen()};
  test::BundleSet set_{5};
  test::Areas areas_{test::PackageKind::Directory, Content(set_)};
};

TEST_F(MapTemplatesTest, ContentPlacesTheMapComponentsAndTheFogBlurFollowsTheCamera) {
  SceneObject* root = ResMgr::Instance().Instantiate("Map/WorldMap.prefab");
  ASSERT_NE(root, nullptr);
  auto* lm = root->GetComponent<LoadMap>();
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->mapData.Get(), MapData::Find("world"));
  ASSERT_EQ(lm->sourceTexs.size(), 1u) << "an index beyond the list limit is refused";
  auto* fog = root->Find("FogCamera")->GetComponent<FogMaskBlur>();
  ASSERT_NE(fog, nullptr);
  ASSERT_NE(fog->PostprocessMaterial.Get(), nullptr);
  engine_.Step();  // the map builds when it starts

  Tilemap* tiles = root->Find("Tiles")->GetComponent<Tilemap>();
  EXPECT_EQ(lm->tileMap.Get(), tiles);
  EXPECT_EQ(tiles->tileCount(), 2u);
  ASSERT_EQ(MapData::Find("world")->coninentInfoList.size(), 1u);
  EXPECT_EQ(MapData::Find("world")->coninentInfoList[0].OwnPoint, (std::vector<int32_t>{30007, 100002}));
  EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_DayToNight"), 0.25f);

  // The screen holds the camera's image after the dot and then both blur passes: the red
  // channel blurred into every channel, the dot spread over a 3 x 3 box.
  RenderTexture& screen = ScreenBuffer::Rendered();
  ASSERT_EQ(screen.width(), 20);
  const uint8_t bg = 204, spread = uint8_t((8 * 204 + 255 + 4) / 9);
  EXPECT_EQ(screen.GetPixel(15, 2).r, bg);
  EXPECT_EQ(screen.GetPixel(15, 2).g, bg) << "pass 1 writes every channel";
  EXPECT_EQ(screen.GetPixel(5, 5).g, spread);
  EXPECT_EQ(screen.GetPixel(6, 4).a, spread);
  EXPECT_EQ(screen.GetPixel(7, 5).r, bg);

  // Without its material the blur passes the image on; switched off it takes no part.
  fog->PostprocessMaterial = nullptr;
  engine_.Step();
  ScreenBuffer::Rendered();
  EXPECT_EQ(screen.GetPixel(5, 5).r, 255);
  EXPECT_EQ(screen.GetPixel(5, 5).g, 0);
  root->Find("FogCamera")->GetComponent<Dot>()->SetEnabled(false);
  engine_.Step();
  ScreenBuffer::Rendered();
  EXPECT_EQ(screen.GetPixel(5, 5).r, bg);

  // Scripts reach the components and the data asset.
  lua::LuaEnv env;
  env.DoString(R"(
    local root = SceneObject.Find("WorldMap")
    local lm = root:GetComponent(LoadMap)
    local data = MapData.Find("world")
    assert(lm.mapData == data and data.name == "world")
    local list = data.coninentInfoList
    assert(#list == 1 and list[1].Id == 0 and list[1].OwnPoint[2] == 100002)
    assert(#lm.colorPoint == 1 and lm.colorPoint[1].key == 40 and #lm.sourceTexs == 1)
    assert(lm.tileMap:HasTile(3, 7, 0) and lm.tileBaseList[1].name == "land")
    local info = ConinentInfo() info.Id = 7 info.Name = "north"
    data.coninentInfoList = {info}
    local night = root:GetComponent(CityNightMgr)
    night.DayToNight = 0.75
    assert(Shader.GetGlobalFloat("_DayToNight") == 0.75 and night.oldValue == 0.75)
    local fog = root:Find("FogCamera"):GetComponent(FogMaskBlur)
    assert(fog.PostprocessMaterial == nil)
    fog.PostprocessMaterial = ResMgr.Instance:GetMaterial("Map/fog.mat")
  )");
  ASSERT_EQ(MapData::Find("world")->coninentInfoList.size(), 1u);
  EXPECT_EQ(MapData::Find("world")->coninentInfoList[0].Name, "north");
  EXPECT_NE(fog->PostprocessMaterial.Get(), nullptr);
  engine_.Step();
  ScreenBuffer::Rendered();
  EXPECT_EQ(screen.GetPixel(5, 5).g, bg);
}

}  // namespace
}  // namespace shell
