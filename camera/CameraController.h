#pragma once
// The world-map camera: a flat orthographic view in the x/y plane moved by one-finger drags
// (0.01 world units per pixel, following the finger), carried on after release with damped
// inertia, zoomed by pinches within limits, and kept inside the map area of a 2D box
// collider. Listens to the current gesture recogniser while enabled; positions advance in
// the fixed step. Main thread only.
#include <vector>

#include "platform/base/AnimationCurve.h"
#include "platform/base/Event.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Component.h"
#include "platform/touch/GestureRecognizer.h"

namespace shell::Game::GameCamera {

class CameraController : public Component {
 public:
  CameraController();

  // Settings (scene references and numbers).
  Ref<shell::Camera> mCamera;
  Ref<VirtualCamera> vCamera;
  float ZoomSpeed = 0.01f;
  float MinZoomSize = 1.7f;
  float MaxZoomSize = 14;
  Ref<BoxCollider2D> mCameraCollider;
  static constexpr int momentumSamplesCount = 5;
  float autoScrollVelocityMax = 60;
  float dampFactorTimeMultiplier = 2;
  float autoScrollDamp = 300;
  AnimationCurve autoScrollDampCurve;
  float camFollowFactor = 2;

  // State.
  float cameraHeight = 0, halfCameraHeight = 0, cameraWidth = 0, halfCameraWidth = 0;
  float aspectRatio = 1, ScreenRatio = 1;
  Vector3 targetPositionClamped;
  Vector3 dragStartCamPos;
  Vector3 cameraScrollVelocity;  // the negative of the movement per second
  float timeRealDragStop = 0;
  std::vector<Vector3> DragCameraMoveVector;
  bool IsDragging = false, IsPinching = false, isPinchTiltMode = false;
  bool IsSmoothingEnabled = false;
  bool IsMoving = false;
  Ref<shell::Transform> Target;

  Event<Vector3> OnDragStartEvent, OnDragingEvent, OnDragEndEvent, OnClickEvent;
  Event<Vector3> OnTouchStartEvent, OnTouchDownEvent, OnTouchUpEvent, OnPressMoveEvent, OnReleaseEvent;  // never raised

  void InitCameraSize();
  void ResetPosition(Vector3 position);
  void ResetVCamera(shell::Transform* cmTrans);
  void ResetVCameraSize(shell::Transform* cmTrans);
  void ResetVCameraPos(shell::Transform* newTrans);
  // A 2D ray straight down from the map-area collider, ignoring it; hitPos = pos always.
  bool RayCastGround(Vector3 pos, Vector3& hitPos);
  bool RayCastGround(Vector2 pos, Vector3& hitPos) { return RayCastGround(Vector3{pos.x, pos.y, 0}, hitPos); }
  void SetTargetPosition(Vector3 newPositionClamped) { targetPositionClamped = newPositionClamped; }
  Vector3 CalcBoundaryPosition(float x, float y, float z) const;
  shell::Transform* GetTransform();
  Vector3 startPosition() const { return startPosition_; }
  Vector3 destinationPosition() const { return destinationPosition_; }

  // Gesture handlers (the scripts may feed gestures too).
  void OnETDragStart(const Gesture& g);
  void OnETDrag(const Gesture& g);
  void OnETDragEnd(const Gesture& g);
  void OnETPinch(const Gesture& g);
  void OnETPinchEnd(const Gesture& g);
  void OnETTap(const Gesture& g);
  void OnEtTouchStart(const Gesture&) {}
  void OnEtTouchDown(const Gesture&) {}
  void OnEtTouchUp(const Gesture&) {}
  void OnETTouchStart2Fingers(const Gesture&) {}
  void ZoomIn() {}
  void ZoomOut() {}
  void FocusIn() {}
  void FocusOut() {}

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void FixedUpdate() override;

 private:
  void Subscribe();
  void Unsubscribe();
  Vector3 ViewPosition();
  void MoveView(Vector3 p);

  Ref<GestureRecognizer> recognizer_;
  std::vector<std::pair<GestureType, int>> subscriptions_;
  Vector3 startPosition_, destinationPosition_;
  shell::Transform* transform_ = nullptr;
};

// Keeps this object's camera in step with another camera.
class CameraCopy : public Component {
 public:
  bool SyncTransform = false;
  shell::Camera* GetCamera() const { return _copyCamera.Get(); }
  // Sets the camera to copy; with SyncTransform its placement is copied at once.
  void SetCamera(shell::Camera* camera);

  void Awake() override;
  void LateUpdate() override;

 private:
  void CopyPlacement();
  Ref<shell::Camera> _copyCamera;
  Ref<shell::Camera> _camera;
  Ref<shell::Transform> _cameraTransform;
};

}  // namespace shell::Game::GameCamera
