#include "ui/ObjectUtil.h"

#include <gtest/gtest.h>

#include "engine/Log.h"

#include "platform/assets/Animation.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UiRoot.h"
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

TEST(ObjectUtilTest, AttachChildCopiesTheTemplateUnderTheParent) {
  test::VirtualEngine ve;
  SceneObject* templ = SceneObject::Create("item");
  templ->transform()->SetLocalPosition({1, 2, 3});
  templ->transform()->SetLocalScale({2, 2, 2});
  SceneObject* icon = SceneObject::Create("icon");
  icon->SetParent(templ, false);
  icon->AddComponent<SpriteRenderer>()->SetColor({0, 1, 0, 1});
  SceneObject* parent = SceneObject::Create("list");
  parent->transform()->SetPosition({100, 0, 0});
  parent->transform()->SetLocalScale({3, 3, 3});

  SceneObject* one = ObjectUtil::AttachChild(parent, templ);
  SceneObject* two = ObjectUtil::AttachChild(parent, templ);
  ASSERT_NE(one, two);
  EXPECT_EQ(parent->childCount(), 2u);
  EXPECT_EQ(one->parent(), parent);
  EXPECT_EQ(one->transform()->localPosition(), (Vector3{1, 2, 3}));  // local, not world, placement kept
  EXPECT_EQ(one->transform()->localScale(), (Vector3{2, 2, 2}));
  EXPECT_EQ(one->Find("icon")->GetComponent<SpriteRenderer>()->color(), (Color{0, 1, 0, 1}));
  EXPECT_EQ(templ->parent(), nullptr);
  EXPECT_EQ(ObjectUtil::AttachChild(templ, templ)->parent(), templ);  // a copy of itself inside itself
  EXPECT_EQ(templ->childCount(), 2u);
  EXPECT_THROW(ObjectUtil::AttachChild(nullptr, templ), std::invalid_argument);
  EXPECT_THROW(ObjectUtil::AttachChild(parent, nullptr), std::invalid_argument);
}

TEST(ObjectUtilTest, PlayAnimPlaysKnownStatesAndLogsOthers) {
  test::VirtualEngine ve;
  AnimatorController ctl;
  ctl.states = {{"Idle", "idle", 1}, {"Attack", "attack", 1}};
  auto* anim = SceneObject::Create("hero")->AddComponent<Animator>();
  anim->SetController(&ctl);
  test::LogCapture log;
  LogLevel level = Log::GetLogLevel();
  Log::SetLogLevel(LogLevel::Debug);
  ObjectUtil::PlayAnim(anim, "Attack", 0, 0.25f);
  EXPECT_EQ(anim->currentStateName(), "Attack");
  EXPECT_EQ(anim->normalizedTime(), 0.25f);
  struct Row {
    const char* state;
    int layer;
  } rows[] = {{"Run", 0}, {"Idle", 1}, {"Idle", -1}};
  for (const Row& r : rows) {
    ObjectUtil::PlayAnim(anim, r.state, r.layer, 0);
    EXPECT_EQ(anim->currentStateName(), "Attack") << r.state << r.layer;
    auto lines = log.Matching(std::string("StateName:") + r.state);
    ASSERT_FALSE(lines.empty()) << r.state << r.layer;
    std::string line = lines.back().condition.substr(0, lines.back().condition.find('\n'));
    EXPECT_TRUE(line.ends_with(std::string("StateName:") + r.state)) << line;
  }
  Log::SetLogLevel(level);
  EXPECT_THROW(ObjectUtil::PlayAnim(nullptr, "Idle", 0, 0), std::invalid_argument);
}

TEST(ObjectUtilTest, PlacesUiElementsInTheirParentAndInTheRoot) {
  test::VirtualEngine ve;
  UiRoot& root = UiRoot::Instance();
  auto* panel = UiObject::Create<UiComponent>();
  root.AddChild(panel);
  panel->SetPosition(100, 50);
  auto* inner = UiObject::Create<UiComponent>();
  panel->AddChild(inner);
  inner->SetPosition(10, 10);
  auto* item = UiObject::Create<UiObject>();
  inner->AddChild(item);

  ObjectUtil::SetGObjectLocalPosition(item, 5, 6, 99);
  EXPECT_EQ(item->x(), 5);
  EXPECT_EQ(item->y(), 6);
  ObjectUtil::SetGObjectPosition(item, 200, 300, 0);  // root coordinates
  EXPECT_EQ(item->x(), 90);
  EXPECT_EQ(item->y(), 240);
  float x = 0, y = 0;
  item->LocalToRoot(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 300);
  ObjectUtil::AddGObjectPosition(item, -20, 5, 1);
  EXPECT_EQ(item->x(), 70);
  EXPECT_EQ(item->y(), 245);
  auto* loose = UiObject::Create<UiObject>();
  ObjectUtil::SetGObjectPosition(loose, 7, 8, 0);  // in no tree: its own position
  EXPECT_EQ(loose->x(), 7);
  EXPECT_THROW(ObjectUtil::SetGObjectPosition(nullptr, 0, 0, 0), std::invalid_argument);
  UiRoot::DisposeInstance();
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

TEST(TransformExtTest, RectanglesBodiesAndAnimations) {
  test::VirtualEngine ve;
  SceneObject* o = SceneObject::Create("o");
  auto* rect = o->AddComponent<RectSize>();
  rect->SetSize({30, 40});
  TransformExt::SetWidth(rect, 50);
  EXPECT_EQ(rect->size(), (Vector2{50, 40}));
  TransformExt::SetHeight(rect, 10);
  EXPECT_EQ(rect->size(), (Vector2{50, 10}));
  EXPECT_FALSE(TransformExt::HasRigidbody(o));
  EXPECT_FALSE(TransformExt::HasAnimation(o));
  o->AddComponent<Rigidbody>();
  auto* anim = o->AddComponent<Animation>();
  EXPECT_TRUE(TransformExt::HasRigidbody(o));
  EXPECT_TRUE(TransformExt::HasAnimation(o));
  EXPECT_THROW(TransformExt::SetSpeed(anim, 2), std::invalid_argument);  // no default clip
  AnimationClip idle, wave;
  idle.SetName("idle");
  wave.SetName("wave");
  anim->AddClip(&wave);
  anim->SetClip(&idle);
  TransformExt::SetSpeed(anim, 3);
  EXPECT_EQ(anim->GetState("idle")->speed, 3);
  EXPECT_EQ(anim->GetState("wave")->speed, 1);
  EXPECT_THROW(TransformExt::HasRigidbody(nullptr), std::invalid_argument);
}

TEST(TransformExtTest, TypedArgumentsFromAnArray) {
  using Args = TransformExt::Args;
  Args args{std::string("12"), 7, 2.5, true, std::string(""), std::any(), std::string("abc"), int64_t(300), nullptr};
  EXPECT_EQ(TransformExt::Get<int32_t>(args, 0, true), 12);
  EXPECT_EQ(TransformExt::Get<std::string>(args, 1, true), "7");
  EXPECT_EQ(TransformExt::Get<float>(args, 2, true), 2.5f);
  EXPECT_EQ(TransformExt::Get<int32_t>(args, 2, true), 2);  // half to even
  EXPECT_EQ(TransformExt::Get<int32_t>(args, 3, true), 1);
  EXPECT_EQ(TransformExt::Get<std::string>(args, 3, true), "True");
  EXPECT_EQ(TransformExt::Get<bool>(args, 1, true), true);
  EXPECT_EQ(TransformExt::Get<int64_t>(args, 7, true), 300);

  test::LogCapture log;
  EXPECT_EQ(TransformExt::Get<int32_t>(args, 4, true), 0);  // empty text: silent
  EXPECT_EQ(TransformExt::Get<int32_t>(args, 5, true), 0);  // null
  EXPECT_EQ(TransformExt::Get<std::string>(args, 8, true), "");
  EXPECT_TRUE(log.Matching("[Error get").empty());
  EXPECT_EQ(TransformExt::Get<int32_t>(args, 6, true), 0);
  EXPECT_EQ(log.Matching("[Error get from object[],  'abc' change to type int32").size(), 1u);
  EXPECT_EQ(TransformExt::Get<uint8_t>(args, 7, false), 0);  // 300 does not fit a byte
  EXPECT_EQ(log.Matching("'300' change to type byte").size(), 1u);
  EXPECT_EQ(TransformExt::Get<int32_t>(args, 9, false), 0);
  EXPECT_TRUE(log.Matching("[GetArg]").empty());
  EXPECT_EQ(TransformExt::Get<int32_t>(args, 9, true), 0);
  EXPECT_EQ(TransformExt::Get<int32_t>(args, -1, true), 0);
  auto past = log.Matching("[GetArg]");
  ASSERT_EQ(past.size(), 2u);
  EXPECT_NE(past[0].condition.find("[12, 7, 2.5, True, , null, abc, 300, null] args - offset: 9"), std::string::npos)
      << past[0].condition;
  struct Point {
    int x;
  };
  Args objects{Point{4}};
  EXPECT_EQ(TransformExt::Get<Point>(objects, 0).x, 4);  // the same type passes through
}

}  // namespace
}  // namespace shell::Lumora::Extend
