#include "platform/physics/Physics.h"

#include <gtest/gtest.h>

#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

BoxCollider* Box(Vector3 pos, Vector3 size, int layer = 0) {
  SceneObject* o = SceneObject::Create("box");
  o->SetLayer(layer);
  o->transform()->SetPosition(pos);
  auto* c = o->AddComponent<BoxCollider>();
  c->SetSize(size);
  return c;
}

TEST(PhysicsTest, RaycastFindsTheNearestHitWithinDistanceAndMask) {
  test::VirtualEngine ve;
  BoxCollider* far = Box({0, 0, 20}, {2, 2, 2});
  BoxCollider* near = Box({0, 0, 10}, {2, 2, 2}, 11);
  Ray ray({0, 0, 0}, {0, 0, 1});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  EXPECT_EQ(hit.collider, near);
  EXPECT_FLOAT_EQ(hit.distance, 9);
  EXPECT_EQ(hit.normal, (Vector3{0, 0, -1}));
  ASSERT_TRUE(Physics::Raycast(ray, hit, 100, 1 << 0));  // layer 11 masked out
  EXPECT_EQ(hit.collider, far);
  EXPECT_FALSE(Physics::Raycast(ray, hit, 8.5f));
  EXPECT_FALSE(Physics::Raycast(Ray({0, 5, 0}, {0, 0, 1}), hit));  // passes above
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 10}, {0, 0, 1}), hit, 5, 1 << 11));  // starts inside

  // One slot takes the first collider in enable order, not the nearest.
  RaycastHit slot[1];
  EXPECT_EQ(Physics::RaycastNonAlloc(ray, slot), 1);
  EXPECT_EQ(slot[0].collider, far);

  near->sceneObject()->SetActive(false);
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  EXPECT_EQ(hit.collider, far);
  SceneObject::DestroyImmediate(far->sceneObject());
  EXPECT_FALSE(Physics::Raycast(ray, hit));
}

TEST(PhysicsTest, TurnedAndScaledBoxes) {
  test::VirtualEngine ve;
  BoxCollider* b = Box({0, 0, 0}, {2, 2, 2});
  b->transform()->SetLocalScale({3, 1, 1});
  b->transform()->SetEulerAngles({0, 90, 0});  // the long local x axis now lies along z
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, -10}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 7, 1e-4);
  EXPECT_NEAR(hit.point.z, -3, 1e-4);
  Bounds bb = b->bounds();
  EXPECT_NEAR(bb.max().z, 3, 1e-4);
  EXPECT_NEAR(bb.max().x, 1, 1e-4);
  EXPECT_TRUE(b->ContainsPoint({0, 0, 2.9f}));
  EXPECT_FALSE(b->ContainsPoint({2, 0, 0}));
  EXPECT_EQ(Physics::OverlapPoint({0, 0, 2.5f}).size(), 1u);
}

TEST(Physics2DTest, RaycastOverlapAndIgnore) {
  test::VirtualEngine ve;
  auto make = [](Vector2 pos, Vector2 size, int layer) {
    SceneObject* o = SceneObject::Create("r");
    o->SetLayer(layer);
    o->transform()->SetPosition({pos.x, pos.y, 0});
    auto* c = o->AddComponent<BoxCollider2D>();
    c->SetSize(size);
    return c;
  };
  BoxCollider2D* area = make({0, 0}, {100, 50}, 0);
  BoxCollider2D* ground = make({0, -40}, {10, 2}, 0);
  EXPECT_EQ(area->bounds().min().x, -50);
  EXPECT_EQ(area->bounds().max().y, 25);
  RaycastHit2D h = Physics2D::Raycast({0, 0}, {0, -1});
  EXPECT_EQ(h.collider, area);  // the origin lies inside: distance 0
  EXPECT_EQ(h.distance, 0);
  h = Physics2D::Raycast({0, 0}, {0, -1}, Physics::kInfinity, -1, area);
  EXPECT_EQ(h.collider, ground);
  EXPECT_FLOAT_EQ(h.distance, 39);
  EXPECT_EQ(Physics2D::OverlapPoint({0, -40}), ground);
  EXPECT_EQ(Physics2D::OverlapPoint({0, 20}), area);
  EXPECT_EQ(Physics2D::OverlapPoint({60, 0}), nullptr);
  EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, -1}, 30, -1, area));
}

}  // namespace
}  // namespace shell
