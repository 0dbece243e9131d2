// Copies of scene objects with their children and components.
#include <gtest/gtest.h>

#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

// Copies itself; records where its object sits when it wakes.
class Probe : public Component {
 public:
  int value = 0;
  SceneObject* rootAtAwake = nullptr;
  int awakes = 0, enables = 0;
  void Awake() override {
    ++awakes;
    rootAtAwake = sceneObject();
    while (rootAtAwake->parent()) rootAtAwake = rootAtAwake->parent();
  }
  void OnEnable() override { ++enables; }
  std::unique_ptr<Component> CloneComponent() const override {
    auto p = std::make_unique<Probe>();
    p->value = value;
    return p;
  }
};
class Plain : public Component {};  // cannot be copied

SceneObject* Child(SceneObject* parent, const char* name) {
  SceneObject* o = SceneObject::Create(name);
  o->SetParent(parent, false);
  return o;
}

TEST(CloneTest, CopiesTheHierarchyWithTheComponentsThatCopyThemselves) {
  test::VirtualEngine ve;
  SceneObject* root = SceneObject::Create("root");
  root->SetLayer(3);
  root->transform()->SetLocalPosition({1, 2, 3});
  root->AddComponent<Plain>();
  auto* sr = root->AddComponent<SpriteRenderer>();
  sr->SetColor({1, 0, 0, 0.5f});
  sr->SetSortingOrder(7);
  sr->SetSortingLayerName("Top");
  SceneObject* a = Child(root, "a");
  a->transform()->SetLocalScale({2, 2, 2});
  auto* box = a->AddComponent<BoxCollider>();
  box->SetSize({4, 5, 6});
  box->SetEnabled(false);
  auto* filter = a->AddComponent<MeshFilter>();
  filter->mesh()->vertices.resize(3);
  a->AddComponent<Probe>()->value = 42;
  SceneObject* hidden = Child(a, "hidden");
  hidden->SetActive(false);

  SceneObject* copy = SceneObject::Clone(*root);
  ASSERT_NE(copy, root);
  EXPECT_EQ(copy->name(), "root");
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(copy->layer(), 3);
  EXPECT_EQ(copy->transform()->localPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(copy->childCount(), 1u);
  EXPECT_EQ(copy->GetComponent<Plain>(), nullptr);
  auto* sr2 = copy->GetComponent<SpriteRenderer>();
  ASSERT_NE(sr2, nullptr);
  EXPECT_EQ(sr2->color(), (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(sr2->sortingOrder(), 7);
  EXPECT_EQ(sr2->sortingLayerName(), "Top");
  SceneObject* a2 = copy->Find("a");
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->transform()->localScale(), (Vector3{2, 2, 2}));
  auto* box2 = a2->GetComponent<BoxCollider>();
  ASSERT_NE(box2, nullptr);
  EXPECT_EQ(box2->size(), (Vector3{4, 5, 6}));
  EXPECT_FALSE(box2->enabled());
  auto* filter2 = a2->GetComponent<MeshFilter>();
  ASSERT_NE(filter2, nullptr);
  EXPECT_EQ(filter2->mesh()->vertices.size(), 3u);
  filter2->mesh()->vertices.clear();  // the copy's mesh is its own
  EXPECT_EQ(filter->mesh()->vertices.size(), 3u);
  EXPECT_EQ(a2->GetComponent<Probe>()->value, 42);
  ASSERT_NE(a2->Find("hidden"), nullptr);
  EXPECT_FALSE(a2->Find("hidden")->activeSelf());
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_EQ(root->childCount(), 1u);
  EXPECT_NE(root->GetChild(0), a2);  // the original keeps its own
}

TEST(CloneTest, WakesTheCopyOnceItIsCompleteAndMayGoInsideTheOriginal) {
  test::VirtualEngine ve;
  SceneObject* root = SceneObject::Create("root");
  SceneObject* a = Child(root, "a");
  a->AddComponent<Probe>();
  Child(root, "b");
  SceneObject* target = Child(a, "target");

  SceneObject* copy = SceneObject::Clone(*root, target);  // under a descendant of the original
  EXPECT_EQ(copy->parent(), target);
  auto* probe = copy->Find("a")->GetComponent<Probe>();
  EXPECT_EQ(probe->awakes, 1);
  EXPECT_EQ(probe->enables, 1);
  EXPECT_EQ(probe->rootAtAwake, root);  // woken in place, with every sibling already copied
  EXPECT_EQ(copy->childCount(), 2u);
  EXPECT_EQ(copy->Find("a/target")->childCount(), 0u);  // the copy holds no copy of itself

  root->SetActive(false);
  SceneObject* asleep = SceneObject::Clone(*root);
  EXPECT_FALSE(asleep->activeSelf());
  auto* sleeper = asleep->Find("a")->GetComponent<Probe>();
  EXPECT_EQ(sleeper->awakes, 0);
  asleep->SetActive(true);
  EXPECT_EQ(sleeper->awakes, 1);
}

TEST(CloneTest, DeepHierarchies) {
  test::VirtualEngine ve;
  SceneObject* root = SceneObject::Create("level");
  SceneObject* at = root;
  for (int i = 0; i < 400; ++i) at = Child(at, "level");
  at->AddComponent<MeshRenderer>()->SetSortingOrder(400);
  SceneObject* copy = SceneObject::Clone(*root);
  SceneObject* deepest = copy;
  int depth = 0;
  while (deepest->childCount()) deepest = deepest->GetChild(0), ++depth;
  EXPECT_EQ(depth, 400);
  EXPECT_EQ(deepest->GetComponent<MeshRenderer>()->sortingOrder(), 400);
  SceneObject::DestroyImmediate(copy);
  EXPECT_EQ(at->GetComponent<MeshRenderer>()->sortingOrder(), 400);
}

}  // namespace
}  // namespace shell
