#include "camera/CameraController.h"

#include <algorithm>
#include <cmath>

#include "platform/base/CallOut.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Format.h"
#include "platform/physics/Physics.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell::Game::GameCamera {
namespace {
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

CameraController::CameraController()
    : autoScrollDampCurve({{0, 1, 0, 0}, {0.7f, 0.9f, -0.5f, -0.5f}, {1, 0.01f, -0.85f, -0.85f}}) {}

shell::Transform* CameraController::GetTransform() {
  if (!transform_) transform_ = transform();
  return transform_;
}

Vector3 CameraController::ViewPosition() { return GetTransform()->position(); }
void CameraController::MoveView(Vector3 p) { GetTransform()->SetPosition(p); }

void CameraController::OnEnable() { Subscribe(); }
void CameraController::OnDisable() { Unsubscribe(); }

void CameraController::Subscribe() {
  GestureRecognizer* r = GestureRecognizer::Current();
  if (!r || !subscriptions_.empty()) return;
  recognizer_ = r;
  Ref<CameraController> self(this);
  auto add = [&](GestureType t, void (CameraController::*handler)(const Gesture&)) {
    subscriptions_.emplace_back(t, r->On(t).Add([self, handler](const Gesture& g) {
      if (CameraController* c = self.Get()) (c->*handler)(g);
    }));
  };
  add(GestureType::DragStart, &CameraController::OnETDragStart);
  add(GestureType::Drag, &CameraController::OnETDrag);
  add(GestureType::DragEnd, &CameraController::OnETDragEnd);
  add(GestureType::Pinch, &CameraController::OnETPinch);
  add(GestureType::PinchEnd, &CameraController::OnETPinchEnd);
  add(GestureType::SimpleTap, &CameraController::OnETTap);
  add(GestureType::TouchStart, &CameraController::OnEtTouchStart);
  add(GestureType::TouchDown, &CameraController::OnEtTouchDown);
  add(GestureType::TouchUp, &CameraController::OnEtTouchUp);
  add(GestureType::TouchStart2Fingers, &CameraController::OnETTouchStart2Fingers);
}

void CameraController::Unsubscribe() {
  if (GestureRecognizer* r = recognizer_.Get())
    for (auto& [type, id] : subscriptions_) r->On(type).Remove(id);
  subscriptions_.clear();
  recognizer_.Reset();
}

void CameraController::Start() {
  IsPinching = IsSmoothingEnabled = isPinchTiltMode = false;
  timeRealDragStop = 0;
  DragCameraMoveVector.clear();
  ScreenRatio = aspectRatio = Screen::height() > 0 ? static_cast<float>(Screen::width()) / Screen::height() : 1.0f;
  InitCameraSize();
  startPosition_ = destinationPosition_ = GetTransform()->localPosition();
}

void CameraController::InitCameraSize() {
  float s = mCamera ? mCamera->orthographicSize() : 0;
  cameraHeight = 2 * s;
  halfCameraHeight = s;
  cameraWidth = 2 * s * aspectRatio;
  halfCameraWidth = cameraWidth / 2;
}

Vector3 CameraController::CalcBoundaryPosition(float x, float y, float z) const {
  BoxCollider2D* area = mCameraCollider.Get();
  if (!area) return {x, y, z};
  Bounds b = area->bounds();
  float maxX = b.max().x - halfCameraWidth, minX = b.min().x + halfCameraWidth;
  float maxY = b.max().y - halfCameraHeight, minY = b.min().y + halfCameraHeight;
  x = std::max(std::min(x, maxX), minX);  // a map narrower than the view gives minX
  y = std::max(std::min(y, maxY), minY);
  return {x, y, z};
}

void CameraController::ResetPosition(Vector3 position) {
  dragStartCamPos = position;
  startPosition_ = destinationPosition_ = CalcBoundaryPosition(position.x, position.y, position.z);
}

void CameraController::ResetVCamera(shell::Transform* cmTrans) {
  ResetVCameraSize(cmTrans);
  ResetVCameraPos(cmTrans);
}

void CameraController::ResetVCameraSize(shell::Transform* cmTrans) {
  if (!cmTrans) throw std::invalid_argument("ResetVCameraSize: no transform");
  VirtualCamera* source = cmTrans->GetComponent<VirtualCamera>();
  if (!source) throw std::invalid_argument("ResetVCameraSize: no virtual camera on '" + cmTrans->name() + "'");
  if (!vCamera) throw std::invalid_argument("ResetVCameraSize: the controller has no virtual camera");
  vCamera->lens().orthographicSize = source->lens().orthographicSize;
}

void CameraController::ResetVCameraPos(shell::Transform* newTrans) {
  if (!newTrans) throw std::invalid_argument("ResetVCameraPos: no transform");
  MoveView(newTrans->position());
}

bool CameraController::RayCastGround(Vector3 pos, Vector3& hitPos) {
  hitPos = pos;
  BoxCollider2D* area = mCameraCollider.Get();
  if (!area) return false;
  Vector3 o = area->transform()->position();
  RaycastHit2D slot[1];
  return Physics2D::RaycastNonAlloc({o.x, o.y}, {0, -1}, slot, Physics::kInfinity, Physics2D::kDefaultRaycastLayers,
                                    area) > 0;
}

void CameraController::OnETDragStart(const Gesture&) {
  EngineLog::Write(LogType::Log, "开始拖拽");
  cameraScrollVelocity = {};
  dragStartCamPos = ViewPosition();
  IsDragging = true;
  DragCameraMoveVector.clear();
  targetPositionClamped = ViewPosition();
  (void)RaiseOut(Ref<CameraController>(this), "CameraController subscriber", OnDragStartEvent, dragStartCamPos);
}

void CameraController::OnETDrag(const Gesture& g) {
  Vector3 p = CalcBoundaryPosition(dragStartCamPos.x - 0.01f * g.deltaPosition.x,
                                   dragStartCamPos.y - 0.01f * g.deltaPosition.y, dragStartCamPos.z);
  targetPositionClamped = dragStartCamPos = p;
  (void)RaiseOut(Ref<CameraController>(this), "CameraController subscriber", OnDragingEvent, p);
}

void CameraController::OnETDragEnd(const Gesture& g) {
  if (!RaiseOut(Ref<CameraController>(this), "CameraController subscriber", OnDragEndEvent,
                Vector3{g.position.x, g.position.y, 0}))
    return;  // a subscriber destroyed the controller
  Vector3 v;
  if (!DragCameraMoveVector.empty()) {
    for (const Vector3& s : DragCameraMoveVector) v = v + s;
    v = v / static_cast<float>(DragCameraMoveVector.size());
  }
  float len = v.Magnitude();
  if (len >= autoScrollVelocityMax) v = len > 1e-5f ? v * (autoScrollVelocityMax / len) : Vector3{};
  cameraScrollVelocity = v;
  timeRealDragStop = Time::realtimeSinceStartup();
  DragCameraMoveVector.clear();
  IsDragging = false;
}

void CameraController::OnETPinch(const Gesture& g) {
  isPinchTiltMode = IsPinching = true;
  float current = mCamera ? mCamera->orthographicSize() : (vCamera ? vCamera->lens().orthographicSize : 0);
  float size = current * (1 + g.deltaPinch * ZoomSpeed * -0.1f);
  EngineLog::Write(LogType::Log, FormatText("realSize={0}", size));
  size = std::min(size, MaxZoomSize);
  size = std::max(size, MinZoomSize);
  if (vCamera) vCamera->lens().orthographicSize = size;
}

void CameraController::OnETPinchEnd(const Gesture&) { IsPinching = isPinchTiltMode = false; }

void CameraController::OnETTap(const Gesture& g) {
  Vector3 hitPos;
  if (RayCastGround(Vector3{g.position.x, g.position.y, 0}, hitPos)) EngineLog::Write(LogType::Log, "Cast Ground");
  (void)RaiseOut(Ref<CameraController>(this), "CameraController subscriber", OnClickEvent,
                 Vector3{g.position.x, g.position.y, 0});
}

void CameraController::FixedUpdate() {
  if (!recognizer_) {  // none yet, or it was destroyed: take the current one
    subscriptions_.clear();
    Subscribe();
  }
  float dt = Time::fixedDeltaTime();
  Vector3 pos = ViewPosition();
  if (IsPinching && isPinchTiltMode) {
    // the pinch owns the view
  } else if (!IsDragging && !IsPinching) {
    MoveView(CalcBoundaryPosition(pos.x - cameraScrollVelocity.x * dt, pos.y - cameraScrollVelocity.y * dt, pos.z));
  } else if (IsDragging) {
    Vector3 next = IsSmoothingEnabled ? pos + (targetPositionClamped - pos) * Clamp01(dt * camFollowFactor)
                                      : targetPositionClamped;
    MoveView(next);
    DragCameraMoveVector.push_back((pos - next) / dt);
    if (DragCameraMoveVector.size() >= momentumSamplesCount + 1) DragCameraMoveVector.erase(DragCameraMoveVector.begin());
  }
  if (cameraScrollVelocity.SqrMagnitude() > 0) {
    float ramp = Clamp01((Time::realtimeSinceStartup() - timeRealDragStop) * dampFactorTimeMultiplier);
    float speed = cameraScrollVelocity.Magnitude();
    Vector3 dir = speed > 1e-5f ? cameraScrollVelocity / speed : Vector3{};
    float weight = autoScrollDampCurve.length() > 0 ? autoScrollDampCurve.Evaluate(1 - speed / autoScrollVelocityMax) : 1;
    Vector3 step = dir * (ramp * autoScrollDamp * dt * weight);
    if (step.Magnitude() >= speed) cameraScrollVelocity = {};
    else cameraScrollVelocity = cameraScrollVelocity - step;
  }
}

void CameraCopy::Awake() { _camera = GetComponent<shell::Camera>(); }

void CameraCopy::SetCamera(shell::Camera* camera) {
  _copyCamera = camera;
  _cameraTransform = camera ? camera->transform() : nullptr;
  if (SyncTransform && camera) CopyPlacement();
}

void CameraCopy::CopyPlacement() {
  if (shell::Transform* t = _cameraTransform.Get()) {
    transform()->SetPosition(t->position());
    transform()->SetRotation(t->rotation());
  }
}

void CameraCopy::LateUpdate() {
  shell::Camera* other = _copyCamera.Get();
  shell::Camera* own = _camera.Get();
  if (!other) return;
  if (!_cameraTransform) _cameraTransform = other->transform();
  if (SyncTransform) CopyPlacement();
  if (!own) return;
  auto differs = [](float a, float b) { return std::fabs(a - b) > 1e-10f; };
  if (differs(own->nearClipPlane(), other->nearClipPlane())) own->SetNearClipPlane(other->nearClipPlane());
  if (differs(own->farClipPlane(), other->farClipPlane())) own->SetFarClipPlane(other->farClipPlane());
  if (differs(own->fieldOfView(), other->fieldOfView())) own->SetFieldOfView(other->fieldOfView());
  if (differs(own->aspect(), other->aspect())) own->SetAspect(other->aspect());
  if (differs(own->orthographicSize(), other->orthographicSize())) own->SetOrthographicSize(other->orthographicSize());
  if (own->enabled() != other->enabled()) own->SetEnabled(other->enabled());
}

}  // namespace shell::Game::GameCamera
