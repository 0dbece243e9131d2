#include "ui/ObjectUtil.h"

#include <gtest/gtest.h>

#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"
#include "ui/ToolExtensions.h"

namespace shell::Lumora {
namespace {
using Extend::ToolExtensions;

TEST(ToolExtensionsTest, CollectionHelpers) {
  std::vector<int> five{1, 2, 3, 4, 5};
  EXPECT_EQ(ToolExtensions::KLast(&five, 2), (std::vector<int>{4, 5}));
  EXPECT_EQ(ToolExtensions::KLast(&five, 9), five);
  EXPECT_EQ(ToolExtensions::KFirst<int>(nullptr, 2), (std::vector<int>{}));
  std::vector<int> three{1, 2, 3};
  EXPECT_EQ(ToolExtensions::KFirst(&three, 2), (std::vector<int>{1, 2}));
  EXPECT_EQ(ToolExtensions::KFirst(&three, 0), (std::vector<int>{}));
  EXPECT_EQ(ToolExtensions::KFirstOrDefault<int>(nullptr), 0);
  EXPECT_EQ(ToolExtensions::KLastOrDefault(&three), 3);
  EXPECT_EQ(ToolExtensions::KUnion<int>({1, 2}, {2, 3}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ToolExtensions::KUnion<int>({1, 2, 11}, {21, 3}, [](int a, int b) { return a % 10 == b % 10; }),
            (std::vector<int>{1, 2, 3}));
  std::set<int> set{1};
  EXPECT_FALSE(ToolExtensions::AddRange(set, {1, 2}));
  EXPECT_EQ(set, (std::set<int>{1, 2}));
  EXPECT_TRUE(ToolExtensions::AddRange(set, {3}));
  EXPECT_EQ(ToolExtensions::KJoin({"", "", "a", "", "b"}, ","), "a,,b");
  EXPECT_EQ(ToolExtensions::KJoin({}, ","), "");
  EXPECT_EQ(ToolExtensions::KFilter<int>(&five, [](const int& v) { return v % 2 == 1; }), (std::vector<int>{1, 3, 5}));
  std::map<std::string, int> m{{"a", 1}, {"b", 2}};
  auto f = ToolExtensions::KFilter<std::string, int>(&m, [](const std::string&, const int& v) { return v > 1; });
  EXPECT_EQ(f.size(), 1u);
  EXPECT_EQ(ToolExtensions::SubArray(five, 1, 3), (std::vector<int>{2, 3, 4}));
  EXPECT_THROW(ToolExtensions::SubArray(five, 4, 2), std::out_of_range);

  struct Search {
    const char* str;
    int n;
    int expected;
  } rows[] = {{"a/b/c", 2, 3}, {"a/b/c", 3, -1}, {"a/b/c", 1, 1}, {"a/b/c", 0, 0}, {"ab", 5, -1}, {"", 0, -1}};
  for (const Search& r : rows) EXPECT_EQ(ToolExtensions::SearchCharIndex(r.str, r.n, '/'), r.expected) << r.str << r.n;

  std::vector<int> many(100);
  for (int i = 0; i < 100; ++i) many[i] = i;
  std::vector<int> shuffled = many;
  ToolExtensions::Shuffle(shuffled);
  EXPECT_NE(shuffled, many);  // 1 in 100! to fail by chance
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, many);
}

TEST(ObjectUtilTest, SortingOrdersDepthFirst) {
  test::VirtualEngine ve;
  SceneObject* root = SceneObject::Create("root");
  auto child = [](SceneObject* parent, const char* name, bool mesh) {
    SceneObject* o = SceneObject::Create(name);
    o->SetParent(parent, false);
    if (mesh) o->AddComponent<MeshRenderer>();
    return o;
  };
  root->AddComponent<MeshRenderer>()->SetSortingOrder(-5);
  SceneObject* a = child(root, "A", true);
  SceneObject* a1 = child(a, "A1", true);
  SceneObject* plain = child(root, "plain", false);
  SceneObject* p1 = child(plain, "P1", true);
  SceneObject* b = child(root, "B", true);
  EXPECT_EQ(ObjectUtil::Set3DUIOrder(root->transform(), 10), 14);
  EXPECT_EQ(a->GetComponent<MeshRenderer>()->sortingOrder(), 10);
  EXPECT_EQ(a1->GetComponent<MeshRenderer>()->sortingOrder(), 11);
  EXPECT_EQ(p1->GetComponent<MeshRenderer>()->sortingOrder(), 12);  // below an object without one
  EXPECT_EQ(b->GetComponent<MeshRenderer>()->sortingOrder(), 13);
  EXPECT_EQ(root->GetComponent<MeshRenderer>()->sortingOrder(), -5);  // the root is not numbered

  a->SetActive(false);
  a1->AddComponent<SpriteRenderer>();
  ObjectUtil::SetObjectLayerInChildren(root, "UI3D");
  ObjectUtil::SetObjectLayerMaskInChildren(root, 5);
  EXPECT_EQ(a1->GetComponent<MeshRenderer>()->sortingLayerName(), "UI3D");  // inactive ones too
  EXPECT_EQ(a1->GetComponent<SpriteRenderer>()->sortingLayerName(), "UI3D");
  EXPECT_EQ(a1->layer(), 5);
  ObjectUtil::SetObjectLayer(b, "Top");
  EXPECT_EQ(b->GetComponent<MeshRenderer>()->sortingLayerName(), "Top");
  EXPECT_EQ(root->GetComponent<MeshRenderer>()->sortingLayerName(), "UI3D");
}

TEST(ObjectUtilTest, MeshesAndTiling) {
  test::VirtualEngine ve;
  Mesh mesh;
  std::vector<float> colors{1, 0, 0, 0, 1, 0};
  std::vector<float> uv2{0.5f, 0.5f, 1, 1};
  ObjectUtil::UpdateMesh(&mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}, &colors, false, &uv2, nullptr);
  ASSERT_EQ(mesh.vertices.size(), 3u);
  EXPECT_EQ(mesh.vertices[1], (Vector3{1, 0, 0}));
  ASSERT_EQ(mesh.colors.size(), 2u);  // 6 values without alpha: two colours
  EXPECT_EQ(mesh.colors[1], (Color{0, 1, 0, 1}));
  EXPECT_EQ(mesh.uv2.size(), 2u);
  EXPECT_TRUE(mesh.uv3.empty());
  std::vector<float> rgba{1, 1, 1, 0.5f};
  ObjectUtil::UpdateMesh(&mesh, {0, 0, 0}, {}, {}, &rgba, true, nullptr, nullptr);
  EXPECT_EQ(mesh.colors.size(), 1u);
  EXPECT_TRUE(mesh.uv2.empty());  // cleared first
  EXPECT_THROW(ObjectUtil::UpdateMesh(&mesh, {0, 0, 0}, {0, 1, 2}, {}, nullptr, false, nullptr, nullptr),
               std::invalid_argument);

  SceneObject* o = SceneObject::Create("m");
  test::LogCapture log;
  ObjectUtil::SetMeshColors(o->transform(), 1, 0, 0, 1);
  EXPECT_EQ(log.Matching("not found MeshFilter component").size(), 1u);
  auto* filter = o->AddComponent<MeshFilter>();
  filter->mesh()->vertices.resize(4);
  ObjectUtil::SetMeshColors(o->transform(), 1, 0, 0, 1);
  ObjectUtil::SetMeshUV2(o->transform(), 0.25f, 0.75f);
  EXPECT_EQ(filter->mesh()->colors, std::vector<Color>(4, Color{1, 0, 0, 1}));
  EXPECT_EQ(filter->mesh()->uv2[3], (Vector2{0.25f, 0.75f}));

  auto* r = o->AddComponent<MeshRenderer>();
  Texture2D tex(2, 2);
  ObjectUtil::SetMeshRenderTextureScaleAndOffset(r, &tex, 2, 3, 0.5f, 0);
  EXPECT_EQ(r->propertyBlock().GetTexture("_MainTex"), &tex);
  EXPECT_EQ(r->propertyBlock().GetVector4("_MainTex_ST"), (Vector4{2, 3, 0.5f, 0}));
  ObjectUtil::SetMeshRenderTextureScaleAndOffset(r, nullptr, 0, 9, 9, 9);  // a zero scale: tiling kept
  EXPECT_EQ(r->propertyBlock().GetVector4("_MainTex_ST"), (Vector4{2, 3, 0.5f, 0}));
  SceneObject* plain = SceneObject::Create("plain");
  EXPECT_THROW(ObjectUtil::SetObjTextureScaleAndOffset(plain, nullptr, 1, 1, 0, 0), std::invalid_argument);
  EXPECT_THROW(ObjectUtil::SetTexture(plain, nullptr), std::invalid_argument);
}

TEST(ObjectUtilTest, PlacementAndTheMainCamera) {
  test::VirtualEngine ve(0.1);
  SceneObject* o = SceneObject::Create("o");
  ObjectUtil::SetObjectTransformUp(o, 1, 0, 0);
  Vector3 up = o->transform()->rotation() * Vector3{0, 1, 0};
  EXPECT_NEAR(up.x, 1, 1e-5);
  ObjectUtil::SetObjectLookRotation(o->transform(), 0, 0, -1);
  Vector3 fwd = o->transform()->rotation() * Vector3{0, 0, 1};
  EXPECT_NEAR(fwd.z, -1, 1e-5);
  ObjectUtil::SetObjectEuler(o->transform(), 0, 90, 0);
  ObjectUtil::TranslateRight(o->transform(), 2);  // right is world -z now
  EXPECT_NEAR(o->transform()->localPosition().z, -2, 1e-5);
  ObjectUtil::SetObjectZero(o->transform());
  EXPECT_EQ(o->transform()->localPosition(), (Vector3{}));

  SceneObject* parent = SceneObject::Create("p");
  parent->transform()->SetPosition({10, 0, 0});
  o->transform()->SetPosition({1, 2, 3});
  ObjectUtil::SetParent(o->transform(), parent->transform());
  EXPECT_EQ(o->transform()->position(), (Vector3{1, 2, 3}));
  EXPECT_EQ(o->transform()->localPosition(), (Vector3{-9, 2, 3}));

  auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
  cam->SetIsMain(true);
  EXPECT_EQ(ObjectUtil::GetCameraTran(), cam->transform());
  ObjectUtil::SetCameraPos(0, 10, 0);
  ve.Step();
  ObjectUtil::LerpCameraPos(10, 20);  // frame time 0.1: half way
  EXPECT_EQ(ObjectUtil::vec3, (Vector3{10, 10, 20}));
  EXPECT_NEAR(cam->transform()->position().x, 5, 1e-4);
  EXPECT_NEAR(cam->transform()->position().z, 10, 1e-4);
  EXPECT_THROW(ObjectUtil::GetTransform(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace shell::Lumora

#include "ui/TransformExt.h"

namespace shell::Lumora::Extend {
namespace {

TEST(TransformExtTest, ConversionsAndSingleAxes) {
  EXPECT_EQ(TransformExt::ToInt32(std::string("")), 0);
  EXPECT_EQ(TransformExt::ToInt32(std::nullopt), 0);
  EXPECT_EQ(TransformExt::ToInt32(std::string("-42")), -42);
  EXPECT_EQ(TransformExt::ToInt64(std::string("9000000000")), 9000000000LL);
  EXPECT_FLOAT_EQ(TransformExt::ToFloat(std::string("2.5")), 2.5f);
  EXPECT_EQ(TransformExt::ToByte(std::string("255")), 255);
  EXPECT_THROW(TransformExt::ToByte(std::string("256")), std::out_of_range);
  EXPECT_THROW(TransformExt::ToInt32(std::string("12abc")), std::invalid_argument);
  EXPECT_THROW(TransformExt::ToInt32(std::string("3000000000")), std::out_of_range);
  test::VirtualEngine ve;
  SceneObject* p = SceneObject::Create("p");
  p->transform()->SetPosition({10, 0, 0});
  SceneObject* c = SceneObject::Create("c");
  c->SetParent(p, false);
  TransformExt::SetPositionX(c->transform(), 12);
  EXPECT_EQ(TransformExt::GetLocalPositionX(c->transform()), 2);
  TransformExt::SetLocalPositionZ(c->transform(), 4);
  EXPECT_EQ(TransformExt::GetPositionZ(c->transform()), 4);
}

}  // namespace
}  // namespace shell::Lumora::Extend
