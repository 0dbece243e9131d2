#include "camera/CameraCtrl.h"

#include <gtest/gtest.h>

#include "platform/scene/SceneObject.h"
#include "platform/touch/TouchInput.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"

namespace shell {
namespace {

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

EngineConfig Screen1000x500() {
  EngineConfig c;
  c.screenWidth = 1000;
  c.screenHeight = 500;
  return c;
}

// A flat touch mask of 100 x 60 on the ground (layer 10), a ground box on the map layer
// (11) just below it, the map virtual camera of orthographic size 5 and two standby
// cameras, a real camera with a brain; 0.05 s frames.
class CameraCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TouchInput::Reset();
    recognizer = SceneObject::Create("touch")->AddComponent<GestureRecognizer>();
    SceneObject* maskObj = SceneObject::Create("mask");
    maskObj->SetLayer(10);
    maskObj->transform()->SetEulerAngles({90, 0, 0});  // up axis along +z, right along +x
    mask = maskObj->AddComponent<BoxCollider>();
    mask->SetSize({100, 60, 0});
    SceneObject* ground = SceneObject::Create("ground");
    ground->SetLayer(11);
    ground->transform()->SetPosition({0, -1, 0});
    ground->AddComponent<BoxCollider>()->SetSize({1000, 1, 1000});

    SceneObject* real = SceneObject::Create("real");
    cam = real->AddComponent<Camera>();
    cam->SetOrthographic(true);
    brain = real->AddComponent<CameraBrain>();
    brain->SetDefaultBlendTime(0);
    auto vcam = [](const char* name) {
      SceneObject* o = SceneObject::Create(name);
      o->transform()->SetEulerAngles({55, 0, 0});
      return o->AddComponent<VirtualCamera>();
    };
    map = vcam("map");
    standbyMove = vcam("move");
    standbyClose = vcam("close");
    ctl = SceneObject::Create("ctrl")->AddComponent<CameraCtrl>();
    ctl->CBrain = brain;
    ctl->MapVCamera = map;
    ctl->StandbyMoveVCamera = standbyMove;
    ctl->StandbyCloseVCamera = standbyClose;
    ctl->MapCamera = cam;
    ctl->TouchMask = mask;
    ve.Step();  // Start
  }
  void TearDown() override { TouchInput::Reset(); }
  Vector3 MapPos() { return map->transform()->localPosition(); }

  test::VirtualEngine ve{0.05, Screen1000x500()};
  GestureRecognizer* recognizer;
  BoxCollider* mask;
  Camera* cam;
  CameraBrain* brain;
  VirtualCamera *map, *standbyMove, *standbyClose;
  CameraCtrl* ctl;
};

TEST_F(CameraCtrlTest, StartTiltsTheMapCameraAndMeasuresTheLimits) {
  EXPECT_NEAR(map->transform()->localEulerAngles().x, 55, 1e-3);
  EXPECT_EQ(MapPos(), (Vector3{0, 10, -6.84f}));
  EXPECT_TRUE(map->IsLive());
  EXPECT_FALSE(standbyMove->IsLive());
  EXPECT_FALSE(standbyClose->IsLive());
  EXPECT_FALSE(recognizer->enableTwist);
  EXPECT_FLOAT_EQ(recognizer->longTapTime, 0.2f);
  // The view is 20 x 10 on the 2:1 screen: x stays within the mask less half the width;
  // z from the rays of the view's centre and lower-left corner onto the tilted ground.
  EXPECT_NEAR(ctl->mCameraMinX, -40, 1e-3);
  EXPECT_NEAR(ctl->mCameraMaxX, 40, 1e-3);
  EXPECT_NEAR(ctl->mCameraMinY, 10, 1e-3);
  EXPECT_NEAR(ctl->mCameraMaxY, 10, 1e-3);
  EXPECT_NEAR(ctl->mCameraMinZ, -30.8982, 1e-3);
  EXPECT_NEAR(ctl->mCameraMaxZ, 16.8941, 1e-3);
  EXPECT_NEAR(ctl->mCameraToMaskDis.y, 10.4096, 1e-3);
  EXPECT_NEAR(ctl->mCameraToMaskDis.z, -7.2889, 1e-3);
  Vector3 b = ctl->BorderCheck({100, 0, -100});
  ExpectNear(b, {ctl->mCameraMaxX, 10, ctl->mCameraMinZ});
  EXPECT_EQ(ctl->mNextPosition, b);
}

TEST_F(CameraCtrlTest, WithoutTheMaskUnderTheCameraTheOffsetStaysZero) {
  test::LogCapture log;
  mask->sceneObject()->SetLayer(0);
  ctl->mCameraToMaskDis = {};
  ctl->InitCameraToMaskDis();
  EXPECT_EQ(log.Matching("初始化失败，检查场景").size(), 1u);
  EXPECT_EQ(ctl->mCameraToMaskDis, (Vector3{}));
  EXPECT_EQ(ctl->GetCurDis({1, 0, 2}), (Vector3{1, 0, 2}));
  EXPECT_EQ(log.Matching("场景错误").size(), 1u);
}

TEST_F(CameraCtrlTest, DragSkipsTheFirstStepThenGlidesToAStop) {
  int sliderEnds = 0;
  std::vector<Vector3> drags;
  ctl->mSliderEndEvent.Add([&] { ++sliderEnds; });
  ctl->mDragEvent.Add([&](Vector3 d) { drags.push_back(d); });
  TouchInput::Down(0, 500, 250);
  ve.Step();
  TouchInput::Move(0, 530, 250);  // drag start
  ve.Step();
  EXPECT_TRUE(ctl->mIsDrag);
  TouchInput::Move(0, 560, 250);  // the first step is lost
  ve.Step();
  EXPECT_EQ(MapPos().x, 0);
  TouchInput::Move(0, 590, 250);
  ve.Step();
  EXPECT_NEAR(MapPos().x, -30 * 0.438 * 0.05, 1e-5);
  ASSERT_EQ(drags.size(), 1u);
  float x = MapPos().x, z = MapPos().z;
  TouchInput::Move(0, 620, 290);
  TouchInput::Up(0, 620, 290);  // released moving (30, 40): speed 5, 5/6 s
  ve.Step();
  // The lift frame's movement is a drag step too (Drag comes before DragEnd).
  EXPECT_NEAR(MapPos().x, x - 30 * 0.438 * 0.05, 1e-5);
  EXPECT_NEAR(MapPos().z, z - 40 * 0.438 * 0.05, 1e-5);
  EXPECT_EQ(drags.size(), 2u);
  x = MapPos().x, z = MapPos().z;
  EXPECT_FLOAT_EQ(ctl->mLastDragSpeed, 5);
  EXPECT_NEAR(ctl->AttenuationTime, 5.0 / 6, 1e-5);
  EXPECT_FLOAT_EQ(ctl->AttenuationSpeed, 6);
  ve.Step();
  EXPECT_NEAR(ctl->mLastDragSpeed, 4.7, 1e-5);
  EXPECT_NEAR(MapPos().x, x - 0.6 * 4.7 * 0.05, 1e-5);  // on along the drag
  EXPECT_NEAR(MapPos().z, z - 0.8 * 4.7 * 0.05, 1e-5);
  ASSERT_TRUE(ve.StepUntil([&] { return ctl->mLastDragSpeed == 0; }, 30));
  EXPECT_EQ(sliderEnds, 1);

  Gesture g;
  g.deltaPosition = {300, 400};
  ctl->OnDragEnd(g);
  EXPECT_FLOAT_EQ(ctl->mLastDragSpeed, 10);
  ctl->OnDragStart(g);  // a new drag stops the glide
  EXPECT_EQ(ctl->mLastDragSpeed, 0);
  EXPECT_EQ(sliderEnds, 2);
  g.deltaPosition = {};
  ctl->OnDragEnd(g);
  EXPECT_EQ(sliderEnds, 3);
}

TEST_F(CameraCtrlTest, TapsHitTheMapAndAreDebounced) {
  std::vector<Vector3> taps;
  ctl->mOnSimpleTapEvent.Add([&](Vector3 p, float, bool check) {
    EXPECT_TRUE(check);
    taps.push_back(p);
  });
  TouchInput::Down(0, 500, 250);
  TouchInput::Up(0, 500, 250);
  ve.Step();
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_NEAR(taps[0].y, -0.5, 1e-4);  // the top of the ground box
  EXPECT_EQ(ctl->mPreSimpleTapType, 1);
  Gesture g;
  g.position = {500, 250};
  ve.Step(2);  // 0.1 s later
  ctl->OnSimpleTap(g, true);
  EXPECT_EQ(taps.size(), 1u);
  ve.Step(2);  // past 0.15 s
  ctl->OnSimpleTap(g, true);
  EXPECT_EQ(taps.size(), 2u);
}

TEST_F(CameraCtrlTest, PinchesAndLongTaps) {
  std::vector<float> sizes;
  ctl->mOnPinchEvent.Add([&](float s) { sizes.push_back(s); });
  TouchInput::Down(0, 400, 250);
  TouchInput::Down(1, 600, 250);
  ve.Step();
  TouchInput::Move(1, 500, 250);  // together by 100: pinch in, size + 0.05 * 100 * 0.1
  ve.Step();
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_NEAR(sizes[0], 5.5, 1e-5);
  map->lens().orthographicSize = 14;
  ctl->OnPinch(2000);
  EXPECT_EQ(map->lens().orthographicSize, 15);
  ctl->OnPinch(-4000);
  EXPECT_EQ(map->lens().orthographicSize, 2);
  TouchInput::Up(0, 400, 250);
  TouchInput::Up(1, 500, 250);
  ve.Step();

  std::vector<Vector3> starts, timers;
  ctl->mOnLongTapEventStart.Add([&](Vector3 p) { starts.push_back(p); });
  ctl->mOnLongTapEventTimer.Add([&](Vector3 p) { timers.push_back(p); });
  TouchInput::Down(0, 500, 100);
  ve.Step(6);  // past 0.2 s: the long tap starts
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(timers.empty());
  ve.Step(8);  // held past a further 0.3 s
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0], (Vector3{500, 400, 0}));  // y from the top
  ve.Step(10);
  EXPECT_EQ(timers.size(), 1u);  // once
}

TEST_F(CameraCtrlTest, EveryGestureOfAFrameReachesTheController) {
  // The reactions to the phase changes of two fingers come in frames whose last gesture is
  // another one: a second finger (then TouchDown2Fingers) switches pinch detection on, the
  // lift that ends the pinch (DragEnd2Fingers, PinchEnd, then the finger's TouchUp) switches
  // it off and measures the limits for the new size.
  recognizer->enablePinch = false;
  EXPECT_NEAR(ctl->mCameraMaxX, 40, 1e-3);  // a 20 x 10 view at size 5
  TouchInput::Down(0, 400, 250);
  TouchInput::Down(1, 600, 250);
  ve.Step();
  EXPECT_TRUE(recognizer->enablePinch);
  TouchInput::Move(1, 500, 250);  // together by 100: size 5.5
  ve.Step();
  EXPECT_NEAR(map->lens().orthographicSize, 5.5, 1e-5);
  EXPECT_NEAR(ctl->mCameraMaxX, 40, 1e-3);  // kept while pinching
  TouchInput::Up(1, 500, 250);
  ve.Step();
  EXPECT_FALSE(recognizer->enablePinch);
  EXPECT_NEAR(ctl->mCameraMaxX, 39, 1e-3);  // the view is 22 wide now
  EXPECT_NEAR(ctl->mCameraMinX, -39, 1e-3);
  // A drag of the finger that stayed is bounded by the new limits.
  TouchInput::Move(0, 0, 250);
  ve.Step();
  for (int x = 0; x >= -5000; x -= 500) {
    TouchInput::Move(0, float(x), 250);
    ve.Step();
  }
  EXPECT_NEAR(MapPos().x, 39, 1e-3);
  TouchInput::Up(0, -5000, 250);
  ve.Step();
}

TEST_F(CameraCtrlTest, CutsToStandbyCamerasAndBack) {
  int moveEnds = 0, closeEnds = 0;
  ctl->mCutCamEndEvent.Add([&] { ++moveEnds; });
  ctl->mCutCloseEndEvent.Add([&] { ++closeEnds; });
  ctl->mLastDragSpeed = 3;
  ctl->ToMoveVCam(1, 2);  // a point on the mask: the camera stands at it + the offset
  Vector3 target = Vector3{1, 0, 2} + ctl->mCameraToMaskDis;
  EXPECT_EQ(ctl->mLastDragSpeed, 0);
  EXPECT_FALSE(ctl->mIsMapVCamera);
  EXPECT_TRUE(standbyClose->IsLive());  // the close camera comes first
  EXPECT_FALSE(map->IsLive());
  ExpectNear(standbyClose->transform()->position(), target);
  EXPECT_EQ(standbyClose->transform()->position(), ctl->mTargetCamPos);
  float distance = Vector3::Distance(cam->transform()->position(), ctl->mTargetCamPos);
  EXPECT_FLOAT_EQ(brain->defaultBlendTime(), std::min(distance / 5, 0.5f));
  ASSERT_TRUE(ve.StepUntil([&] { return moveEnds > 0; }, 40));
  ve.Step(3);
  EXPECT_EQ(moveEnds, 1);
  EXPECT_FALSE(ctl->mIsCutMoveCam);

  ctl->ToCloseViewVCam(10, 10);  // the move camera now
  EXPECT_TRUE(standbyMove->IsLive());
  EXPECT_FALSE(standbyClose->IsLive());
  EXPECT_EQ(brain->defaultBlendTime(), 0.5f);
  EXPECT_EQ(standbyMove->lens().orthographicSize, 8);
  Vector3 close = Vector3{10, 0, 10 - 3.8f} + ctl->mCameraToMaskDis;
  EXPECT_NEAR(ctl->mCloseViewV3.z, close.z, 1e-4);
  ctl->mLastDragSpeed = 2;  // suspended while the close cut runs
  ASSERT_TRUE(ve.StepUntil([&] { return closeEnds > 0; }, 40));
  EXPECT_EQ(ctl->mLastDragSpeed, 2);
  ve.Step(3);
  EXPECT_EQ(closeEnds, 4);  // every frame until the cut is released 0.3 s later
  ASSERT_TRUE(ve.StepUntil([&] { return !ctl->mIsCutCloseCam; }, 10));
  int after = closeEnds;
  EXPECT_LE(after, 7);
  ctl->mLastDragSpeed = 0;

  ctl->ToMapCamera(true);
  EXPECT_TRUE(ctl->mIsMapVCamera);
  EXPECT_TRUE(map->IsLive());
  EXPECT_FALSE(standbyMove->IsLive());
  EXPECT_EQ(map->transform()->position(), ctl->mCloseViewV3);
  ve.Step(20);
  EXPECT_EQ(cam->transform()->position(), ctl->mCloseViewV3);
}

}  // namespace
}  // namespace shell
