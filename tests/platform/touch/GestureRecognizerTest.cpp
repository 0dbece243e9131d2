#include "platform/touch/GestureRecognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/Physics.h"
#include "platform/scene/SceneObject.h"
#include "platform/touch/TouchReplay.h"
#include "platform/touch/UiTouchProbe.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

// A recogniser on a 0.05 s frame clock that records every gesture as "Type" or
// "Type@x,y" for the positional ones.
class GestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TouchInput::Reset();
    recognizer = SceneObject::Create("touch")->AddComponent<GestureRecognizer>();
    for (int i = 0; i < static_cast<int>(GestureType::Count); ++i)
      recognizer->On(static_cast<GestureType>(i)).Add([this](const Gesture& g) {
        if (g.type == GestureType::TouchDown || g.type == GestureType::TouchDown2Fingers) return;  // every frame
        log.push_back(GestureTypeName(g.type));
        gestures.push_back(g);
      });
  }
  void TearDown() override {
    TouchInput::Reset();
    UiTouchProbe::Install(nullptr);
  }
  std::string Log() {
    std::string s;
    for (auto& l : log) s += (s.empty() ? "" : " ") + l;
    log.clear();
    return s;
  }
  const Gesture& Last(GestureType t) {
    for (auto it = gestures.rbegin(); it != gestures.rend(); ++it)
      if (it->type == t) return *it;
    static Gesture none;
    ADD_FAILURE() << "no " << GestureTypeName(t);
    return none;
  }

  test::VirtualEngine ve{0.05};
  GestureRecognizer* recognizer = nullptr;
  std::vector<std::string> log;
  std::vector<Gesture> gestures;
};

TEST_F(GestureTest, TapsDoubleTapsAndLongTaps) {
  TouchInput::Down(0, 100, 100);
  ve.Step();
  TouchInput::Up(0, 104, 100);  // within the tolerance
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart TouchUp SimpleTap");
  TouchInput::Down(0, 102, 100);
  TouchInput::Up(0, 102, 100);  // down and up in one frame, 0.05 s after the first tap
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart TouchUp DoubleTap");
  EXPECT_EQ(Last(GestureType::DoubleTap).position, (Vector2{102, 100}));

  recognizer->longTapTime = 0.18f;
  TouchInput::Down(0, 300, 300);
  ve.Step(4);  // 0.15 s held
  EXPECT_EQ(Log(), "TouchStart");
  ve.Step();   // 0.2 s, past 0.18 s
  EXPECT_EQ(Log(), "LongTapStart");
  ve.Step(2);
  EXPECT_EQ(Log(), "LongTap LongTap");
  EXPECT_FLOAT_EQ(Last(GestureType::LongTap).deltaTime, 0.05f);
  TouchInput::Up(0, 300, 300);
  ve.Step();
  EXPECT_EQ(Log(), "TouchUp LongTapEnd");
}

TEST_F(GestureTest, DragStartsOutsideTheToleranceAndEndsWithTheLastFrameMovement) {
  TouchInput::Down(0, 100, 100);
  ve.Step();
  TouchInput::Move(0, 110, 100);  // 10 px: still a possible tap
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart");
  TouchInput::Move(0, 130, 100);
  ve.Step();
  EXPECT_EQ(Log(), "SwipeStart DragStart");
  EXPECT_EQ(recognizer->CurrentGesture()->type, GestureType::DragStart);
  TouchInput::Move(0, 160, 120);
  ve.Step();
  EXPECT_EQ(Log(), "Swipe Drag");
  EXPECT_EQ(Last(GestureType::Drag).deltaPosition, (Vector2{30, 20}));
  ve.Step();  // resting finger: drags with no movement
  EXPECT_EQ(Last(GestureType::Drag).deltaPosition, (Vector2{0, 0}));
  TouchInput::Move(0, 190, 160);
  TouchInput::Up(0, 190, 160);
  ve.Step();
  EXPECT_EQ(Log(), "Swipe Drag Swipe Drag TouchUp SwipeEnd DragEnd");
  EXPECT_EQ(Last(GestureType::DragEnd).deltaPosition, (Vector2{30, 40}));
  EXPECT_EQ(Last(GestureType::DragEnd).swipeVector, (Vector2{90, 60}));
  ve.Step();
  EXPECT_EQ(recognizer->CurrentGesture(), nullptr);

  recognizer->gesturePriority = GesturePriority::Slips;
  TouchInput::Down(1, 0, 0);
  ve.Step();
  TouchInput::Move(1, 2, 0);  // any movement drags
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart SwipeStart DragStart");
}

TEST_F(GestureTest, TwoFingerPinchTwistAndDrag) {
  TouchInput::Down(0, 100, 100);
  ve.Step();
  TouchInput::Move(0, 140, 100);
  ve.Step();
  Log();
  TouchInput::Down(1, 240, 100);  // joins while the first finger drags
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart SwipeEnd DragEnd TouchStart2Fingers");
  TouchInput::Move(1, 250, 100);  // apart by 10
  ve.Step();
  EXPECT_EQ(Log(), "Pinch PinchOut");
  EXPECT_FLOAT_EQ(Last(GestureType::Pinch).deltaPinch, 10);
  EXPECT_FLOAT_EQ(Last(GestureType::PinchOut).deltaPinch, 10);
  TouchInput::Move(1, 230, 100);  // together by 20
  ve.Step();
  EXPECT_EQ(Log(), "Pinch PinchIn");
  EXPECT_FLOAT_EQ(Last(GestureType::Pinch).deltaPinch, -20);
  EXPECT_FLOAT_EQ(Last(GestureType::PinchIn).deltaPinch, 20);
  EXPECT_EQ(recognizer->CurrentGesture()->type, GestureType::PinchIn);
  EXPECT_EQ(recognizer->CurrentGesture()->touchCount, 2);

  recognizer->enablePinch = false;
  TouchInput::Move(0, 140, 190);  // turns the pair by -45 degrees
  ve.Step();
  EXPECT_EQ(Log(), "Twist");
  EXPECT_NEAR(Last(GestureType::Twist).twistAngle, -45, 1e-3);
  recognizer->enableTwist = false;
  TouchInput::Move(0, 160, 210);
  TouchInput::Move(1, 250, 120);  // both 20,20 the same way
  ve.Step();
  EXPECT_EQ(Log(), "DragStart2Fingers Swipe2FingersStart");
  TouchInput::Up(1, 250, 120);
  ve.Step();
  EXPECT_EQ(Log(), "Drag2Fingers Swipe2Fingers Swipe2FingersEnd TwistEnd DragEnd2Fingers PinchEnd TouchUp");
  EXPECT_EQ(Last(GestureType::PinchEnd).touchCount, 1);
  TouchInput::Up(0, 160, 210);
  ve.Step();
  EXPECT_EQ(Log(), "TouchUp");  // the finger left over is no tap

  // Two-finger gestures off: each finger drags on its own, reporting two fingers.
  recognizer->enable2Fingers = false;
  TouchInput::Down(0, 0, 0);
  TouchInput::Down(1, 500, 0);
  ve.Step();
  TouchInput::Move(0, 50, 0);
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart TouchStart SwipeStart DragStart");
  EXPECT_EQ(Last(GestureType::DragStart).touchCount, 2);
}

TEST_F(GestureTest, CancelOverUiAndPicking) {
  TouchInput::Down(0, 10, 10);
  ve.Step();
  TouchInput::Cancel(0, 10, 10);
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart Cancel");

  struct Probe : UiTouchProbe {
    bool IsOverUi(Vector2 p) override { return p.x < 100; }
  };
  UiTouchProbe::Install(std::make_shared<Probe>());
  TouchInput::Down(0, 50, 50);
  ve.Step();
  TouchInput::Move(0, 90, 50);
  TouchInput::Up(0, 90, 50);  // would be no tap anyway; over the UI it is no drag either
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart OverUIElement OverUIElement TouchUp UIElementTouchUp");
  recognizer->uiBlocksWorldGestures = false;
  TouchInput::Down(0, 50, 50);
  TouchInput::Up(0, 50, 50);
  ve.Step();
  EXPECT_EQ(Log(), "TouchStart OverUIElement TouchUp UIElementTouchUp SimpleTap");
}

TEST_F(GestureTest, PicksTheObjectUnderTheFinger) {
  SceneObject* camObj = SceneObject::Create("cam");
  auto* cam = camObj->AddComponent<Camera>();
  cam->SetOrthographic(true);
  cam->SetIsMain(true);
  camObj->transform()->SetPosition({0, 0, -10});
  SceneObject* box = SceneObject::Create("box");
  box->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
  recognizer->autoSelect = true;
  TouchInput::Down(0, 640, 360);  // screen centre
  ve.Step();
  EXPECT_EQ(Last(GestureType::TouchStart).pickedObject.Get(), box);
  EXPECT_EQ(Last(GestureType::TouchStart).pickedCamera.Get(), cam);
  TouchInput::Up(0, 640, 360);
  box->SetLayer(5);  // not pickable
  TouchInput::Down(1, 640, 360);
  ve.Step();
  EXPECT_EQ(Last(GestureType::TouchStart).pickedObject.Get(), nullptr);
}

TEST(TouchInputTest, RejectsBadFingers) {
  EXPECT_THROW(TouchInput::Down(10, 0, 0), std::invalid_argument);
  EXPECT_THROW(TouchInput::Down(-1, 0, 0), std::invalid_argument);
  EXPECT_THROW(TouchInput::Move(0, 0, std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
}

TEST(TouchReplayTest, ParsesAbsoluteAndRelativeTimes) {
  auto entries = TouchReplay::Parse(
      "# a tap and a drag\n"
      "0.5 down 0 100 200\n"
      "\n"
      "+0.25 move 0 110.5 200   # relative\n"
      "1 up 0 110.5 200\n"
      "1 cancel 3 0 0\n");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_DOUBLE_EQ(entries[1].time, 0.75);
  EXPECT_EQ(entries[1].event.phase, TouchPhase::Moved);
  EXPECT_EQ(entries[1].event.position, (Vector2{110.5f, 200}));
  EXPECT_EQ(entries[3].event.fingerId, 3);

  struct Bad {
    const char* text;
    const char* message;
  };
  for (const Bad& b : {Bad{"0 tap 0 1 1", "line 1: unknown action 'tap'"},
                       Bad{"\n1 down 0 1 1\n0.5 up 0 1 1", "line 3: time goes backwards"},
                       Bad{"0 down 10 1 1", "line 1: finger must be a whole number 0..9"},
                       Bad{"0 down 1.5 1 1", "finger must be a whole number"},
                       Bad{"0 down 0 1", "line 1: expected TIME ACTION FINGER X Y"},
                       Bad{"0 down 0 1 nan", "bad position"},
                       Bad{"0 down 0 1 4e38", "bad position"},  // finite, but beyond a float
                       Bad{"0 move 0 -1e300 0", "bad position"},
                       Bad{"-1 down 0 1 1", "bad time '-1'"},
                       Bad{"0 down 0 1 1 9", "unexpected text '9'"}}) {
    try {
      TouchReplay::Parse(b.text);
      ADD_FAILURE() << "accepted: " << b.text;
    } catch (const TouchReplayError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
}

TEST(TouchReplayTest, PlaysOnTheFrameOfEachTime) {
  TouchInput::Reset();
  test::VirtualEngine ve(0.1);
  auto* r = SceneObject::Create("touch")->AddComponent<GestureRecognizer>();
  std::vector<std::pair<int64_t, std::string>> seen;
  for (GestureType t : {GestureType::TouchStart, GestureType::TouchUp, GestureType::SimpleTap})
    r->On(t).Add([&](const Gesture& g) { seen.emplace_back(ve.engine().frameCount(), GestureTypeName(g.type)); });
  auto playback = TouchReplay::Play(TouchReplay::Parse("0 down 0 5 5\n0.2 up 0 5 5\n"));
  ve.Step(5);
  EXPECT_TRUE(playback->Finished());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].first - seen[0].first, 2);  // 0.2 s later at 0.1 s per frame
  EXPECT_EQ(seen[2].second, "SimpleTap");
  TouchInput::Reset();
}

}  // namespace
}  // namespace shell
