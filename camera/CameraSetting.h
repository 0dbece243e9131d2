#pragma once
// Camera settings edited by content authors; kept as data for the scripts.
#include "platform/base/AnimationCurve.h"
#include "platform/base/Math.h"

namespace shell::GameEngine::Camera {

struct CameraSetting {
  float TweenTime = 0.5f;
  float TouchTweenTime = 0.5f;
  float MoveSpeed = 2;
  float Threshold = 10;
  AnimationCurve TweenCurve;
  float ZoomFactor = 100;
  float ZoomSpeed = 2;
  Vector3 MaxRotation;
  Vector3 MinRotation;
  AnimationCurve ZoomRotationCurve;
  Vector3 MaxPosition;
  Vector3 MinPosition;
  AnimationCurve ZoomPositionCurve;
  float MaxZoomSize = 10;
  float MinZoomSize = 3;
  float FocusHeight = 1;
};

}  // namespace shell::GameEngine::Camera
