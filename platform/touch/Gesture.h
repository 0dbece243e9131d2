#pragma once
// What the gesture recogniser reports: the kind of gesture and the finger data with it.
#include "platform/base/Math.h"
#include "platform/scene/Object.h"
#include "platform/scene/SceneObject.h"

namespace shell {

class Camera;

enum class GestureType {
  TouchStart, TouchDown, TouchUp,
  SimpleTap, DoubleTap,
  LongTapStart, LongTap, LongTapEnd,
  DragStart, Drag, DragEnd,
  SwipeStart, Swipe, SwipeEnd,
  TouchStart2Fingers, TouchDown2Fingers,
  DragStart2Fingers, Drag2Fingers, DragEnd2Fingers,
  Swipe2FingersStart, Swipe2Fingers, Swipe2FingersEnd,
  Pinch, PinchIn, PinchOut, PinchEnd,
  Twist, TwistEnd,
  Cancel, Cancel2Fingers,
  OverUIElement, UIElementTouchUp,
  Count
};

const char* GestureTypeName(GestureType type);

struct Gesture {
  GestureType type = GestureType::TouchStart;
  int fingerIndex = 0;        // the finger (or the first of two)
  int touchCount = 1;         // fingers the gesture stands for
  Vector2 position;           // current position (two fingers: their midpoint), pixels
  Vector2 startPosition;      // where the finger (or two-finger phase) started
  Vector2 deltaPosition;      // movement since the previous frame
  float deltaTime = 0;        // seconds since the previous frame
  float actionTime = 0;       // seconds since the finger (or two-finger phase) started
  Vector2 swipeVector;        // position - startPosition
  // Pinch: the signed change of the finger distance since the previous frame for Pinch
  // (positive: apart), its size for PinchIn and PinchOut.
  float deltaPinch = 0;
  float twistAngle = 0;       // degrees turned since the previous frame (counter-clockwise +)
  Ref<SceneObject> pickedObject;
  Ref<Camera> pickedCamera;
  bool isGuiCamera = false;
  bool isOverGui = false;
};

}  // namespace shell
