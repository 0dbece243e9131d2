#include "platform/render/Camera.h"

#include <gtest/gtest.h>

#include "platform/render/VirtualCamera.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(CameraTest, OrthographicAndPerspectiveConversionsRoundTrip) {
  test::VirtualEngine ve(1.0 / 32, [] { EngineConfig c; c.screenWidth = 1000; c.screenHeight = 500; return c; }());
  auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
  cam->transform()->SetPosition({10, 20, -10});
  cam->SetOrthographic(true);
  cam->SetOrthographicSize(5);
  // The right edge of the screen is size * aspect = 10 units right of the centre.
  Ray r = cam->ScreenPointToRay({1000, 250, 0});
  ExpectNear(r.origin, {20, 20, -10 + 0.3f});
  ExpectNear(r.direction, {0, 0, 1});
  ExpectNear(cam->WorldToScreenPoint({15, 22.5f, 0}), {750, 375, 10});

  cam->SetOrthographic(false);
  cam->SetFieldOfView(90);  // tan(45°) = 1: at distance 10 the top edge is 10 units up
  ExpectNear(cam->WorldToScreenPoint({10, 30, 0}), {500, 500, 10});
  ExpectNear(cam->ScreenToWorldPoint({750, 125, 10}), {20, 15, 0});
  Ray p = cam->ScreenPointToRay({500, 500, 0});
  ExpectNear(p.direction, Vector3{0, 1, 1}.Normalized());

  // Turned 90° about y the camera looks along +x.
  cam->transform()->SetEulerAngles({0, 90, 0});
  ExpectNear(cam->ScreenPointToRay({500, 250, 0}).direction, {1, 0, 0});

  // Viewport: the right half of the screen.
  cam->SetRect({0.5f, 0, 0.5f, 1});
  EXPECT_EQ(cam->pixelWidth(), 500);
  EXPECT_FLOAT_EQ(cam->aspect(), 1.0f);
}

TEST(CameraTest, MainCameraAndCullingMask) {
  test::VirtualEngine ve;
  auto* a = SceneObject::Create("a")->AddComponent<Camera>();
  auto* b = SceneObject::Create("b")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), nullptr);
  b->SetIsMain(true);
  EXPECT_EQ(Camera::main(), b);
  b->sceneObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  a->SetCullingMask((1 << 3) | (1 << 11));
  EXPECT_TRUE(a->IsLayerVisible(11));
  EXPECT_FALSE(a->IsLayerVisible(0));
  EXPECT_FALSE(a->IsLayerVisible(40));
}

struct BrainScene {
  test::VirtualEngine ve{0.1};
  Camera* cam;
  CameraBrain* brain;
  VirtualCamera* v1;
  VirtualCamera* v2;
  BrainScene() {
    SceneObject* o = SceneObject::Create("real");
    cam = o->AddComponent<Camera>();
    cam->SetOrthographic(true);
    brain = o->AddComponent<CameraBrain>();
    brain->SetDefaultBlendTime(1);
    v1 = SceneObject::Create("v1")->AddComponent<VirtualCamera>();
    v1->lens().orthographicSize = 4;
    v2 = SceneObject::Create("v2")->AddComponent<VirtualCamera>();
    v2->transform()->SetPosition({10, 0, 0});
    v2->lens().orthographicSize = 8;
    v2->sceneObject()->SetActive(false);
  }
};

TEST(CameraBrainTest, BlendsToTheHighestPriorityLiveCamera) {
  BrainScene s;
  s.ve.Step();
  EXPECT_EQ(s.brain->ActiveVirtualCamera(), s.v1);
  EXPECT_FLOAT_EQ(s.cam->orthographicSize(), 4);  // the first camera is taken at once

  s.v2->sceneObject()->SetActive(true);  // same priority, enabled later: wins
  s.ve.Step();
  EXPECT_EQ(s.brain->ActiveVirtualCamera(), s.v2);
  EXPECT_TRUE(s.brain->IsBlending());
  EXPECT_FLOAT_EQ(s.cam->transform()->position().x, 0);
  s.ve.Step(5);  // half way: eased 0.5 -> 0.5
  EXPECT_NEAR(s.cam->transform()->position().x, 5, 1e-4);
  EXPECT_NEAR(s.cam->orthographicSize(), 6, 1e-4);
  s.ve.Step(2);  // 0.7 -> 0.784
  EXPECT_NEAR(s.cam->transform()->position().x, 7.84, 1e-3);
  s.ve.Step(4);
  EXPECT_FALSE(s.brain->IsBlending());
  EXPECT_EQ(s.cam->transform()->position(), (Vector3{10, 0, 0}));
  EXPECT_EQ(s.cam->orthographicSize(), 8);  // exact at the end of the blend

  s.v1->SetPriority(20);  // a higher priority takes over; blend time 0 cuts
  s.brain->SetDefaultBlendTime(0);
  s.ve.Step();
  EXPECT_EQ(s.cam->transform()->position(), (Vector3{0, 0, 0}));
}

TEST(CameraBrainTest, FollowOffsetPlacesTheVirtualCamera) {
  BrainScene s;
  SceneObject* target = SceneObject::Create("target");
  target->transform()->SetPosition({1, 2, 3});
  s.v1->SetFollow(target->transform());
  s.v1->SetFollowOffset({0, 10, -5});
  s.ve.Step();
  EXPECT_EQ(s.cam->transform()->position(), (Vector3{1, 12, -2}));
  target->transform()->SetPosition({4, 2, 3});
  s.ve.Step();
  EXPECT_EQ(s.cam->transform()->position(), (Vector3{4, 12, -2}));
}

}  // namespace
}  // namespace shell
