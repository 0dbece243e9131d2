#include "camera/EasyTouchListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/touch/TouchInput.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

class EasyTouchListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { TouchInput::Reset(); }
  void TearDown() override {
    EasyTouchListener::Destroy();
    TouchInput::Reset();
  }
  // Subscribes a recorder "Name(args)" to the events the tests look at.
  void Record(EasyTouchListener* l) {
    auto xy = [this](const char* name) {
      return [this, name](float x, float y) { log.push_back(std::string(name) + "(" + Num(x) + "," + Num(y) + ")"); };
    };
    auto none = [this](const char* name) { return [this, name] { log.push_back(name); }; };
    l->OnSimpleTapEvent.Add(xy("Tap"));
    l->OnDragStartEvent.Add(xy("DragStart"));
    l->OnDragEvent.Add(xy("Drag"));
    l->OnDragEndEvent.Add(xy("DragEnd"));
    l->OnPinchInEvent.Add(xy("PinchIn"));
    l->OnPinchOutEvent.Add(xy("PinchOut"));
    l->OnPinchEndEvent.Add(none("PinchEnd"));
    l->OnTouchStart2FingersEvent.Add(none("Start2"));
    l->OnTouchEnd2FingersEvent.Add(none("End2"));
    l->OnLongTapStartEvent.Add(xy("LongStart"));
    l->OnLongTapEvent.Add([this](float x, float y, float dt) { log.push_back("Long(" + Num(x) + "," + Num(y) + "," + Num(dt) + ")"); });
    l->OnLongTapEndEvent.Add(none("LongEnd"));
  }
  static std::string Num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  std::string Log() {
    std::string s;
    for (auto& e : log) s += (s.empty() ? "" : " ") + e;
    log.clear();
    return s;
  }
  test::VirtualEngine ve{0.25};
  std::vector<std::string> log;
};

TEST_F(EasyTouchListenerTest, CreatedOnFirstUseWithItsSettingsAndRecreatedAfterDestroy) {
  EasyTouchListener* l = EasyTouchListener::Instance();
  EXPECT_EQ(EasyTouchListener::Instance(), l);
  EXPECT_EQ(l->sceneObject()->name(), "EasyTouchListener");
  GestureRecognizer* r = l->GetEasyTouch();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->sceneObject(), l->sceneObject());
  EXPECT_FALSE(r->enable2FingersSwipe);
  EXPECT_FALSE(r->enableTwist);
  EXPECT_EQ(r->minPinchLength, 0);
  EXPECT_EQ(r->gesturePriority, GesturePriority::Tap);
  r->enableTwist = true;
  EasyTouchListener::InitEasyTouch();
  EXPECT_FALSE(r->enableTwist);

  ve.engine().LoadScene();
  EXPECT_EQ(EasyTouchListener::Instance(), l);  // kept across scene loads

  EasyTouchListener::Destroy();
  EasyTouchListener* fresh = EasyTouchListener::Instance();  // same frame: a new object
  EXPECT_NE(fresh, l);
  ve.Step();
  Record(fresh);
  TouchInput::Down(0, 10, 20);
  ve.Step();
  TouchInput::Up(0, 10, 20);
  ve.Step();
  EXPECT_EQ(Log(), "Tap(10,20)");  // one registration with the new recogniser
  EXPECT_EQ(SceneObject::FindInScene("EasyTouchListener"), fresh->sceneObject());
}

TEST_F(EasyTouchListenerTest, GesturesBecomeFlatEvents) {
  EasyTouchListener* l = EasyTouchListener::Instance();
  Record(l);
  // A double tap is two taps, each with its position.
  TouchInput::Down(0, 100, 50);
  TouchInput::Up(0, 100, 50);
  ve.Step();
  TouchInput::Down(0, 104, 52);
  TouchInput::Up(0, 104, 52);
  ve.Step();
  EXPECT_EQ(Log(), "Tap(100,50) Tap(104,52)");

  // A drag: positions while dragging, the last frame's movement at the end.
  TouchInput::Down(0, 0, 0);
  ve.Step();
  TouchInput::Move(0, 30, 0);
  ve.Step();
  TouchInput::Move(0, 60, 40);
  ve.Step();
  TouchInput::Up(0, 60, 40);
  ve.Step();
  EXPECT_EQ(Log(), "DragStart(30,0) Drag(60,40) Drag(60,40) DragEnd(0,0)");  // the lift frame drags too
  TouchInput::Down(0, 0, 0);
  ve.Step();
  TouchInput::Move(0, 30, 40);
  TouchInput::Up(0, 30, 40);
  ve.Step();
  EXPECT_EQ(Log(), "DragStart(30,40) DragEnd(30,40)");

  // Pinch: the size of the distance change and the frame time.
  TouchInput::Down(0, 100, 100);
  TouchInput::Down(1, 200, 100);
  ve.Step();
  TouchInput::Move(1, 230, 100);
  ve.Step();
  TouchInput::Move(1, 220, 100);
  ve.Step();
  TouchInput::Up(1, 220, 100);
  TouchInput::Up(0, 100, 100);
  ve.Step();
  EXPECT_EQ(Log(), "Start2 PinchOut(30,0.25) PinchIn(10,0.25) End2 PinchEnd");

  // Two fingers with two-finger gestures off drag as several fingers: no drag events.
  l->Set2FingersGestureSwitch(false);
  TouchInput::Down(0, 0, 0);
  TouchInput::Down(1, 300, 0);
  ve.Step();
  TouchInput::Move(0, 50, 0);
  TouchInput::Move(1, 350, 0);
  ve.Step();
  TouchInput::Up(0, 50, 0);
  TouchInput::Up(1, 350, 0);
  ve.Step();
  EXPECT_EQ(Log(), "");

  // Long tap with its hold time.
  l->SetLongTapTime(0.4f);
  TouchInput::Down(0, 7, 8);
  ve.Step(4);
  TouchInput::Up(0, 7, 8);
  ve.Step();
  EXPECT_EQ(Log(), "LongStart(7,8) Long(7,8,0.25) LongEnd");
}

TEST_F(EasyTouchListenerTest, SwitchesReachTheRecogniser) {
  EasyTouchListener* l = EasyTouchListener::Instance();
  GestureRecognizer* r = l->GetEasyTouch();
  l->Set2DPickAbleLayers(1 << 9);
  EXPECT_TRUE(r->enable2DPick);
  l->Set2DPickAbleLayers(-1);
  EXPECT_FALSE(r->enable2DPick);
  EXPECT_EQ(r->pickableLayers2D, 1 << 9);  // the mask stays
  l->Set3DPickAbleLayers(1 << 4);
  EXPECT_EQ(r->pickableLayers3D, 1 << 4);
  l->SetThisEnable(false);
  EXPECT_FALSE(r->enabled());
  Record(l);
  TouchInput::Down(0, 1, 1);
  TouchInput::Up(0, 1, 1);
  ve.Step();
  EXPECT_EQ(Log(), "");  // switched off: no gestures

  auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
  l->AddCamera(cam, true);
  EXPECT_EQ(r->cameraCount(), 1u);
  l->RemoveTouchCamera(cam);
  EXPECT_EQ(r->cameraCount(), 0u);

  auto* v = SceneObject::Create("v")->AddComponent<VirtualCamera>();
  l->SetVCameraOrtSize(v, 7.5f);
  EXPECT_EQ(l->GetVCameraOrtSize(v), 7.5f);
  l->SetFollowOffset(v, {0, 10, -6});
  EXPECT_EQ(v->followOffset(), (Vector3{0, 10, -6}));
  auto* brain = cam->sceneObject()->AddComponent<CameraBrain>();
  l->SetBrainTime(brain, 0.3f);
  EXPECT_EQ(brain->defaultBlendTime(), 0.3f);
  EXPECT_THROW(l->SetVCameraOrtSize(nullptr, 1), std::invalid_argument);
}

TEST_F(EasyTouchListenerTest, RaycastReportsTheColliderInTheSingleSlot) {
  EasyTouchListener* l = EasyTouchListener::Instance();
  auto box = [](float z, int layer) {
    SceneObject* o = SceneObject::Create("b");
    o->SetLayer(layer);
    o->transform()->SetPosition({0, 0, z});
    return o->AddComponent<BoxCollider>();
  };
  BoxCollider* far = box(20, 0);
  BoxCollider* near = box(5, 3);
  RaycastHit hit;
  Ray ray({0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(l->Raycast(ray, hit));
  EXPECT_EQ(hit.collider, far);  // first in the slot, though farther
  ASSERT_TRUE(l->Raycast(ray, hit, 100, 1 << 3));
  EXPECT_EQ(hit.collider, near);
  EXPECT_FALSE(l->Raycast(ray, hit, 4, -1));
}

}  // namespace
}  // namespace shell
