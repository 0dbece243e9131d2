#include "camera/CameraController.h"

#include <gtest/gtest.h>

#include "platform/base/AnimationCurve.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/touch/TouchInput.h"
#include "tests/support/EngineHarness.h"

namespace shell::Game::GameCamera {
namespace {

EngineConfig Screen1000x500() {
  EngineConfig c;
  c.screenWidth = 1000;
  c.screenHeight = 500;
  return c;
}

// A 100 x 50 map area at the origin, a real camera of size 5 on a 2:1 screen (the view is
// 20 x 10 units, so the view centre stays within x -40..40, y -20..20), one fixed step of
// 0.02 s per frame, and a recogniser fed from TouchInput.
class CameraControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TouchInput::Reset();
    SceneObject::Create("touch")->AddComponent<GestureRecognizer>();
    cam = SceneObject::Create("cam")->AddComponent<shell::Camera>();
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(5);
    vcam = SceneObject::Create("vcam")->AddComponent<VirtualCamera>();
    vcam->lens().orthographicSize = 5;
    area = SceneObject::Create("area")->AddComponent<BoxCollider2D>();
    area->SetSize({100, 50});
    SceneObject* map = SceneObject::Create("map");
    map->transform()->SetPosition({0, 0, -10});
    ctl = map->AddComponent<CameraController>();
    ctl->mCamera = cam;
    ctl->vCamera = vcam;
    ctl->mCameraCollider = area;
    ve.Step();  // Start
  }
  void TearDown() override { TouchInput::Reset(); }
  Vector3 Pos() { return ctl->transform()->position(); }

  test::VirtualEngine ve{0.02, Screen1000x500()};
  shell::Camera* cam;
  VirtualCamera* vcam;
  BoxCollider2D* area;
  CameraController* ctl;
};

TEST_F(CameraControllerTest, StartMeasuresTheView) {
  EXPECT_FLOAT_EQ(ctl->ScreenRatio, 2);
  EXPECT_FLOAT_EQ(ctl->cameraHeight, 10);
  EXPECT_FLOAT_EQ(ctl->halfCameraWidth, 10);
  EXPECT_EQ(ctl->startPosition(), (Vector3{0, 0, -10}));
  EXPECT_FALSE(ctl->IsSmoothingEnabled);
}

TEST_F(CameraControllerTest, DragFollowsTheFingerThenCoastsWithDamping) {
  std::vector<Vector3> starts, steps, ends;
  ctl->OnDragStartEvent.Add([&](Vector3 v) { starts.push_back(v); });
  ctl->OnDragingEvent.Add([&](Vector3 v) { steps.push_back(v); });
  ctl->OnDragEndEvent.Add([&](Vector3 v) { ends.push_back(v); });
  TouchInput::Down(0, 500, 250);
  ve.Step();
  TouchInput::Move(0, 530, 250);  // leaves the tolerance: drag start
  ve.Step();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (Vector3{0, 0, -10}));
  for (float x : {630.0f, 730.0f, 830.0f}) {  // 100 px right per frame: the view 1 unit left
    TouchInput::Move(0, x, 250);
    ve.Step();
  }
  TouchInput::Up(0, 830, 250);
  ve.Step();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], (Vector3{830, 250, 0}));
  EXPECT_EQ(steps.at(2), (Vector3{-3, 0, -10}));
  EXPECT_NEAR(Pos().x, -3, 1e-4);
  // Samples 0, 50, 50, 50 units per second (stored as old - new) average to 37.5.
  EXPECT_NEAR(ctl->cameraScrollVelocity.x, 37.5, 1e-3);
  EXPECT_TRUE(ctl->DragCameraMoveVector.empty());
  EXPECT_FALSE(ctl->IsDragging);

  ve.Step();
  // Coasting keeps the direction: -3 - 37.5 * 0.02. Damping: ramp 0.02 * 2, curve at
  // 1 - 37.5 / 60 = 0.375 is 0.991288, step 0.04 * 300 * 0.02 * 0.991288 = 0.237909.
  EXPECT_NEAR(Pos().x, -3.75, 1e-4);
  EXPECT_NEAR(ctl->cameraScrollVelocity.x, 37.5 - 0.237909, 1e-3);
  ASSERT_TRUE(ve.StepUntil([&] { return ctl->cameraScrollVelocity.SqrMagnitude() == 0; }, 200));
  float rest = Pos().x;
  ve.Step(5);
  EXPECT_EQ(Pos().x, rest);  // at rest
  EXPECT_LT(rest, -4.5f);
}

TEST_F(CameraControllerTest, AFastFlickCoastsAtTheSpeedLimit) {
  TouchInput::Down(0, 100, 250);
  ve.Step();
  TouchInput::Move(0, 130, 250);
  ve.Step();
  for (int i = 1; i <= 7; ++i) {  // 3 units per 0.02 s step: 150 units per second
    TouchInput::Move(0, 130 + 300.0f * i, 250 + 0);
    ve.Step();
  }
  TouchInput::Up(0, 130 + 300.0f * 7, 250);
  ve.Step();
  EXPECT_NEAR(ctl->cameraScrollVelocity.Magnitude(), 60, 1e-3);
  EXPECT_NEAR(ctl->cameraScrollVelocity.x, 60, 1e-3);
}

TEST_F(CameraControllerTest, AReleaseWithoutAFixedStepDoesNotCoast) {
  Gesture g;
  ctl->OnETDragStart(g);
  g.deltaPosition = {500, 0};
  ctl->OnETDrag(g);
  ctl->OnETDragEnd(g);
  EXPECT_EQ(ctl->cameraScrollVelocity, (Vector3{}));
  EXPECT_EQ(ctl->targetPositionClamped, (Vector3{-5, 0, -10}));
}

TEST_F(CameraControllerTest, TheViewIsPulledInsideTheMapArea) {
  struct Case {
    Vector3 placed, expected;
  } cases[] = {{{100, 0, -10}, {40, 0, -10}},   {{-100, 3, -10}, {-40, 3, -10}},
               {{5, 100, -10}, {5, 20, -10}},   {{5, -100, -10}, {5, -20, -10}},
               {{39, 19, -10}, {39, 19, -10}}};
  for (const Case& c : cases) {
    ctl->transform()->SetPosition(c.placed);
    ve.Step();
    EXPECT_EQ(Pos(), c.expected) << c.placed.x << "," << c.placed.y;
  }
  // A drag cannot take the target past an edge either.
  Gesture g;
  ctl->OnETDragStart(g);
  g.deltaPosition = {-100000, 0};
  ctl->OnETDrag(g);
  EXPECT_EQ(ctl->targetPositionClamped.x, 40);
  ctl->OnETDragEnd(g);
  // A map narrower than the view pins x to the left limit.
  area->SetSize({10, 50});
  ctl->transform()->SetPosition({3, 0, -10});
  ve.Step();
  EXPECT_EQ(Pos().x, 5);  // minX = -5 + 10
  ctl->mCameraCollider = nullptr;
  ctl->transform()->SetPosition({300, 300, -10});
  ve.Step();
  EXPECT_EQ(Pos(), (Vector3{300, 300, -10}));
}

TEST_F(CameraControllerTest, PinchZoomsWithinLimitsAndHoldsTheView) {
  struct Case {
    float size, delta, expected;
  } cases[] = {{10, 10, 9.9f}, {10, -10, 10.1f}, {13.9f, -100, 14}, {2, 1000, 1.7f}};
  for (const Case& c : cases) {
    cam->SetOrthographicSize(c.size);
    Gesture g;
    g.deltaPinch = c.delta;
    ctl->OnETPinch(g);
    EXPECT_NEAR(vcam->lens().orthographicSize, c.expected, 1e-4) << c.size << " " << c.delta;
  }
  EXPECT_TRUE(ctl->IsPinching);
  ctl->transform()->SetPosition({100, 0, -10});
  ve.Step();
  EXPECT_EQ(Pos().x, 100);  // the pinch owns the view
  ctl->OnETPinchEnd(Gesture{});
  EXPECT_FALSE(ctl->IsPinching);
  ve.Step();
  EXPECT_EQ(Pos().x, 40);

  // Fingers moving apart through the recogniser zoom in.
  cam->SetOrthographicSize(10);
  TouchInput::Down(0, 400, 250);
  TouchInput::Down(1, 600, 250);
  ve.Step();
  TouchInput::Move(1, 610, 250);
  ve.Step();
  EXPECT_NEAR(vcam->lens().orthographicSize, 9.9, 1e-4);
}

TEST_F(CameraControllerTest, TapsAndTheGroundRay) {
  std::vector<Vector3> clicks;
  ctl->OnClickEvent.Add([&](Vector3 v) { clicks.push_back(v); });
  TouchInput::Down(0, 120, 80);
  TouchInput::Up(0, 120, 80);
  ve.Step();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], (Vector3{120, 80, 0}));

  Vector3 hitPos;
  EXPECT_FALSE(ctl->RayCastGround(Vector3{1, 2, 3}, hitPos));  // only the area itself below
  EXPECT_EQ(hitPos, (Vector3{1, 2, 3}));
  SceneObject* ground = SceneObject::Create("ground");
  ground->transform()->SetPosition({0, -100, 0});
  ground->AddComponent<BoxCollider2D>();
  EXPECT_TRUE(ctl->RayCastGround(Vector2{7, 8}, hitPos));
  EXPECT_EQ(hitPos, (Vector3{7, 8, 0}));

  ctl->SetEnabled(false);  // no gestures while disabled
  TouchInput::Down(0, 120, 80);
  TouchInput::Up(0, 120, 80);
  ve.Step();
  EXPECT_EQ(clicks.size(), 1u);
  ctl->SetEnabled(true);
  TouchInput::Down(0, 300, 80);
  TouchInput::Up(0, 300, 80);
  ve.Step();
  EXPECT_EQ(clicks.size(), 2u);

  // A recogniser made anew (the listener recreated) is picked up on the next fixed step.
  SceneObject::DestroyImmediate(GestureRecognizer::Current()->sceneObject());
  SceneObject::Create("touch2")->AddComponent<GestureRecognizer>();
  ve.Step();
  TouchInput::Down(0, 310, 80);
  TouchInput::Up(0, 310, 80);
  ve.Step();
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[2], (Vector3{310, 80, 0}));
}

TEST_F(CameraControllerTest, ResetOperations) {
  ctl->ResetPosition({100, 0, -10});
  EXPECT_EQ(ctl->dragStartCamPos, (Vector3{100, 0, -10}));
  EXPECT_EQ(ctl->startPosition(), (Vector3{40, 0, -10}));
  EXPECT_EQ(Pos(), (Vector3{0, 0, -10}));  // the view is not moved
  auto* other = SceneObject::Create("other")->AddComponent<VirtualCamera>();
  other->lens().orthographicSize = 3;
  other->transform()->SetPosition({4, 5, -10});
  ctl->ResetVCamera(other->transform());
  EXPECT_EQ(vcam->lens().orthographicSize, 3);
  EXPECT_EQ(Pos(), (Vector3{4, 5, -10}));
  EXPECT_THROW(ctl->ResetVCameraSize(area->transform()), std::invalid_argument);
}

TEST(CameraCopyTest, CopiesLensEnabledStateAndPlacement) {
  test::VirtualEngine ve;
  auto* a = SceneObject::Create("a")->AddComponent<shell::Camera>();
  a->SetOrthographicSize(7);
  a->SetFieldOfView(40);
  a->SetNearClipPlane(1);
  a->SetFarClipPlane(50);
  a->SetAspect(1.5f);
  a->transform()->SetPosition({1, 2, 3});
  SceneObject* bo = SceneObject::Create("b");
  auto* b = bo->AddComponent<shell::Camera>();
  auto* copy = bo->AddComponent<CameraCopy>();
  copy->SyncTransform = true;
  copy->SetCamera(a);
  EXPECT_EQ(bo->transform()->position(), (Vector3{1, 2, 3}));  // at once
  ve.Step();
  EXPECT_EQ(b->orthographicSize(), 7);
  EXPECT_EQ(b->fieldOfView(), 40);
  EXPECT_EQ(b->nearClipPlane(), 1);
  EXPECT_EQ(b->farClipPlane(), 50);
  EXPECT_EQ(b->aspect(), 1.5f);
  a->SetEnabled(false);
  a->transform()->SetPosition({9, 9, 9});
  ve.Step();
  EXPECT_FALSE(b->enabled());
  EXPECT_EQ(bo->transform()->position(), (Vector3{9, 9, 9}));
}

TEST(AnimationCurveTest, HermiteBetweenKeysAndHeldOutside) {
  AnimationCurve c({{0, 1, 0, 0}, {0.7f, 0.9f, -0.5f, -0.5f}, {1, 0.01f, -0.85f, -0.85f}});
  struct Row {
    float t, v;
  } rows[] = {{-1, 1}, {0, 1}, {0.375f, 0.991288f}, {0.7f, 0.9f}, {1, 0.01f}, {2, 0.01f}, {0.85f, 0.468125f}};
  for (const Row& r : rows) EXPECT_NEAR(c.Evaluate(r.t), r.v, 1e-4) << r.t;
  EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0);
}

}  // namespace
}  // namespace shell::Game::GameCamera
