#include "camera/LoadMap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/PostProcess.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"

namespace shell {
namespace {


// A transparent 1500 x 1500 mask with the given cells painted in `red` at `alpha`.
std::unique_ptr<Texture2D> Mask(uint8_t red, uint8_t alpha, const std::vector<std::pair<int, int>>& cells) {
  auto t = std::make_unique<Texture2D>(LoadMap::kGrid, LoadMap::kGrid);
  t->Fill({0, 0, 0, 0});
  for (auto [x, y] : cells) t->SetPixel(x, y, {red, 0, 0, alpha});
  return t;
}

TEST(LoadMapTest, BuildsTilesAndContinentsFromMasks) {
  test::VirtualEngine ve;
  SceneObject* root = SceneObject::Create("map");
  SceneObject* grid = SceneObject::Create("grid");
  grid->SetParent(root, false);
  Tilemap* tiles = grid->AddComponent<Tilemap>();
  TileBase sea("sea"), land("land");
  // Texture 0 (red 10): (3,7), (0,0) and a cell at alpha 76 (76/255 < 0.3, left out);
  // texture 1 (red 200): (3,7) again, (1499,1499), and (5,5) at alpha 77 (> 0.3).
  auto t0 = Mask(10, 255, {{3, 7}, {0, 0}});
  t0->SetPixel(8, 8, {10, 0, 0, 76});
  auto t1 = Mask(200, 255, {{3, 7}, {1499, 1499}});
  t1->SetPixel(5, 5, {200, 0, 0, 77});
  MapData data;
  data.coninentInfoList.push_back({});  // replaced
  auto* lm = root->AddComponent<LoadMap>();
  lm->tileBaseList = {&sea, &land};
  lm->sourceTexs = {t0.get(), t1.get()};
  lm->mapData = &data;
  test::LogCapture log;
  ve.Step();  // Start builds

  EXPECT_EQ(lm->tileMap.Get(), tiles);  // found among the children
  EXPECT_EQ(tiles->GetTile({3, 7, 0}), &land);  // the later texture wins
  EXPECT_EQ(tiles->GetTile({0, 0, 0}), &sea);
  EXPECT_EQ(tiles->GetTile({5, 5, 0}), &land);
  EXPECT_EQ(tiles->GetTile({8, 8, 0}), nullptr);
  EXPECT_EQ(tiles->tileCount(), 4u);
  EXPECT_EQ(tiles->size(), (Vector3Int{1500, 1500, 1}));
  EXPECT_EQ(log.Matching("tile map size (1500, 1500, 1)").size(), 1u);

  ASSERT_EQ(data.coninentInfoList.size(), 2u);
  EXPECT_EQ(data.coninentInfoList[0].Id, 0);
  EXPECT_EQ(data.coninentInfoList[0].OwnPoint, (std::vector<int32_t>{0, 30007}));  // x outer, y inner
  EXPECT_EQ(data.coninentInfoList[1].Id, 1);
  EXPECT_EQ(data.coninentInfoList[1].OwnPoint, (std::vector<int32_t>{30007, 50005, 14991499}));
  EXPECT_EQ(lm->colorPoint()[1].first, 200);
  EXPECT_TRUE(data.countryInfoList.empty());
}

TEST(LoadMapTest, ATextureOfAnotherSizeIsSkipped) {
  test::VirtualEngine ve;
  SceneObject* root = SceneObject::Create("map");
  Tilemap* tiles = root->AddComponent<Tilemap>();
  Texture2D small(10, 10);
  small.Fill({1, 0, 0, 255});
  TileBase tile;
  auto* lm = root->AddComponent<LoadMap>();
  lm->tileBaseList = {&tile};
  lm->sourceTexs = {&small};
  test::LogCapture log;
  ve.Step();
  EXPECT_EQ(log.Matching("is not a 1500 x 1500 mask").size(), 1u);
  EXPECT_EQ(tiles->tileCount(), 0u);
}

TEST(TilemapTest, ChunkedCellsAnywhere) {
  test::VirtualEngine ve;
  Tilemap* m = SceneObject::Create("t")->AddComponent<Tilemap>();
  TileBase a, b;
  m->SetTile({-70, 5, 0}, &a);
  m->SetTile({64, -1, 2}, &b);
  EXPECT_EQ(m->GetTile({-70, 5, 0}), &a);
  EXPECT_EQ(m->GetTile({64, -1, 2}), &b);
  EXPECT_EQ(m->GetTile({64, -1, 0}), nullptr);
  EXPECT_EQ(m->size(), (Vector3Int{135, 7, 3}));
  m->SetTile({-70, 5, 0}, nullptr);
  EXPECT_EQ(m->tileCount(), 1u);
  m->ClearAllTiles();
  EXPECT_EQ(m->size(), (Vector3Int{}));
}

TEST(CityNightMgrTest, PublishesChangesOfAtLeastAThousandth) {
  test::VirtualEngine ve;
  Shader::ClearGlobals();
  auto* n = SceneObject::Create("night")->AddComponent<CityNightMgr>();
  n->DayToNight = 0.5f;
  ve.Step();
  EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_DayToNight"), 0.5f);
  n->DayToNight = 0.5005f;
  ve.Step();
  EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_DayToNight"), 0.5f);
  n->SetDayToNight(0.502f);  // an edit publishes at once
  EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_DayToNight"), 0.502f);
  EXPECT_FLOAT_EQ(n->oldValue, 0.502f);
}

TEST(FogMaskBlurTest, TwoPassBlurOfTheCameraImage) {
  test::VirtualEngine ve;
  auto* fog = SceneObject::Create("cam")->AddComponent<FogMaskBlur>();
  RenderTexture src(9, 9), dst(9, 9);
  std::fill(src.pixels().begin(), src.pixels().end(), 0);
  src.pixels()[4 * (4 * 9 + 4)] = 250;  // one bright red pixel in the middle
  fog->OnRenderImage(src, dst);
  EXPECT_EQ(dst.pixels(), src.pixels());  // no material: unchanged

  Material m("Lumora/FogMaskBlur");
  fog->PostprocessMaterial = &m;
  fog->OnRenderImage(src, dst);
  // Radius 2: a 5 x 5 box of 250 / 25 = 10 around the middle, 0 outside.
  EXPECT_EQ(dst.GetPixel(4, 4).r, 10);
  EXPECT_EQ(dst.GetPixel(2, 6).r, 10);
  EXPECT_EQ(dst.GetPixel(2, 6).a, 10);
  EXPECT_EQ(dst.GetPixel(1, 4).r, 0);
  EXPECT_EQ(dst.GetPixel(4, 7).g, 0);
  m.SetFloat("_BlurRadius", 1);
  fog->OnRenderImage(src, dst);
  EXPECT_EQ(dst.GetPixel(4, 4).r, 28);  // 250 / 9 rounded
  EXPECT_EQ(dst.GetPixel(2, 4).r, 0);

  Material other("Unknown/Shader");
  fog->PostprocessMaterial = &other;
  EXPECT_THROW(fog->OnRenderImage(src, dst), std::invalid_argument);
  RenderTexture wrong(3, 3);
  fog->PostprocessMaterial = &m;
  EXPECT_THROW(fog->OnRenderImage(src, wrong), std::invalid_argument);
}

}  // namespace
}  // namespace shell
