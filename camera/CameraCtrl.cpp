#include "camera/CameraCtrl.h"

#include <algorithm>
#include <cmath>

#include "platform/base/CallOut.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/touch/TouchInput.h"

namespace shell {
namespace {
Vector3 Flat(Vector2 v) { return {v.x, v.y, 0}; }
void SetLive(VirtualCamera* v, bool live) {
  if (v) v->sceneObject()->SetActive(live);
}

// Raises one of the controller's events; false when a subscriber destroyed the controller,
// which the caller then leaves alone.
template <class E, class... A>
bool Raise(CameraCtrl* self, const E& event, const A&... args) {
  return RaiseOut(Ref<CameraCtrl>(self), "CameraCtrl subscriber", event, args...);
}

}  // namespace

Vector3 CameraCtrl::MaskRight() const {
  return TouchMask ? TouchMask->transform()->rotation() * Vector3{1, 0, 0} : Vector3{1, 0, 0};
}
Vector3 CameraCtrl::MaskUp() const {
  return TouchMask ? TouchMask->transform()->rotation() * Vector3{0, 1, 0} : Vector3{0, 1, 0};
}

void CameraCtrl::MoveMapCamera(Vector3 localPos) {
  if (MapVCamera) MapVCamera->transform()->SetLocalPosition(localPos);
}

void CameraCtrl::Start() {
  if (GestureRecognizer* r = GestureRecognizer::Current()) {
    r->enableTwist = false;
    r->longTapTime = 0.2f;
  }
  mSceneWidth = Screen::width();
  mSceneHeight = Screen::height();
  SetLive(MapVCamera.Get(), true);
  SetLive(StandbyMoveVCamera.Get(), false);
  SetLive(StandbyCloseVCamera.Get(), false);
  mCurVCamera = MapVCamera;
  if (MapVCamera) {
    MapVCamera->transform()->SetLocalEulerAngles({55, 0, 0});
    MapVCamera->transform()->SetLocalPosition({0, 10, -6.84f});
  }
  SetParams();
  InitCameraToMaskDis();
}

void CameraCtrl::SetParams() {
  VirtualCamera* v = MapVCamera.Get();
  BoxCollider* mask = TouchMask.Get();
  if (!v || !mask || mSceneHeight <= 0) return;
  Transform* t = v->transform();
  float s = v->lens().orthographicSize;
  float w = s * static_cast<float>(mSceneWidth) / static_cast<float>(mSceneHeight);
  Quaternion q = t->rotation();
  Vector3 cam = t->position(), forward = q * Vector3{0, 0, 1}, right = q * Vector3{1, 0, 0}, up = q * Vector3{0, 1, 0};
  RaycastHit hit;
  Vector3 p0 = Physics::Raycast(Ray(cam, forward), hit, Physics::kInfinity, -1) ? hit.point : Vector3{};
  Vector3 p1 = Physics::Raycast(Ray(cam - right * w - up * s, forward), hit, Physics::kInfinity, -1) ? hit.point : Vector3{};
  Transform* mt = mask->transform();
  Vector3 m = mt->TransformPoint(mask->center());
  Vector3 scale = mt->lossyScale();
  float sx = mask->size().x * scale.x, sy = mask->size().y * scale.y;
  Vector3 mu = MaskUp(), mr = MaskRight();
  Vector3 bl = m - mu * (sy / 2) - mr * (sx / 2);
  Vector3 tr = m + mu * (sy / 2) + mr * (sx / 2);
  mCameraMinX = bl.x + (cam.x - p1.x);
  mCameraMinY = bl.y + (cam.y - p1.y);
  mCameraMinZ = bl.z + (cam.z - p1.z);
  mCameraMaxX = tr.x + (cam.x - p0.x) - (p0.x - p1.x);
  mCameraMaxY = tr.y + (cam.y - p0.y) - (p0.y - p1.y);
  mCameraMaxZ = tr.z + (cam.z - p0.z) - (p0.z - p1.z);
}

void CameraCtrl::InitCameraToMaskDis() {
  VirtualCamera* v = MapVCamera.Get();
  if (!v) return;
  Transform* t = v->transform();
  Vector3 forward = t->rotation() * Vector3{0, 0, 1};
  RaycastHit hit;
  if (Physics::Raycast(Ray(t->position(), forward), hit, mRayLength, mTouchMaskLayer))
    mCameraToMaskDis = t->position() - (hit.point + forward * 0.5f);
  else
    EngineLog::Write(LogType::Error, "初始化失败，检查场景");
}

Vector3 CameraCtrl::BorderCheck(Vector3 p) {
  p.x = std::max(std::min(p.x, mCameraMaxX), mCameraMinX);
  p.y = std::max(std::min(p.y, mCameraMaxY), mCameraMinY);
  p.z = std::max(std::min(p.z, mCameraMaxZ), mCameraMinZ);
  mNextPosition = p;
  return p;
}

void CameraCtrl::CheckStopSliderEvent() {
  if (mLastDragSpeed == 0) (void)Raise(this, mSliderEndEvent);
}

void CameraCtrl::OnClickUI() { (void)Raise(this, mClickUIEvent); }

void CameraCtrl::OnLongTapEnd() {
  mIsLongTopStart = false;
  (void)Raise(this, mOnLongTapEndEvent);
}

void CameraCtrl::OnTouchStart2Fingers() {
  if (GestureRecognizer* r = GestureRecognizer::Current()) r->enablePinch = true;
}

void CameraCtrl::OnDragEnd2Fingers() {
  if (GestureRecognizer* r = GestureRecognizer::Current()) r->enablePinch = false;
}

bool CameraCtrl::OnRayToMap(float x, float y, RaycastHit& hitInfo) {
  if (!MapCamera) return false;
  Ray ray = MapCamera->ScreenPointToRay({x, static_cast<float>(mSceneHeight) - y, 0});
  return Physics::Raycast(ray, hitInfo, mRayLength, mSingleMapLayer);
}

void CameraCtrl::MouseRoll() {
  if (!mIsMapVCamera || !MapVCamera) return;
  float a = TouchInput::ScrollWheel();
  CurZoomValue = -a;
  if (a != 0) {
    mIsZoom = true;
    float size = std::clamp(MapVCamera->lens().orthographicSize - Time::deltaTime() * a * ZoomSpeed, MinCameraSize,
                            MaxCameraSize);
    MapVCamera->lens().orthographicSize = size;
    (void)Raise(this, mOnPinchEvent, size);
  } else if (mIsZoom) {
    mIsZoom = false;
    SetParams();
  }
}

void CameraCtrl::Update() {
  // Arrival of a cut: the real camera stands at the target with the target size.
  if (MapCamera) {
    Vector3 d = MapCamera->transform()->position() - mTargetCamPos;
    bool arrived = d.SqrMagnitude() < 1e-10f && MapCamera->orthographicSize() == mTargetOrtSize;
    if (mIsCutMoveCam && arrived) {
      mIsCutMoveCam = false;
      if (!Raise(this, mCutCamEndEvent)) return;
    }
    if (mIsCutCloseCam && arrived) {
      if (!Raise(this, mCutCloseEndEvent)) return;
      Ref<CameraCtrl> self(this);
      Invoke([self] {
        if (CameraCtrl* c = self.Get()) c->mIsCutCloseCam = false;
      }, 0.3);
    }
  }
  if (mIsTap) {
    mTapTime += Time::deltaTime();
    if (mTapTime > mTapTimeOffset) {
      mIsTap = false;
      mTapTime = 0;
    }
  }
}

void CameraCtrl::LateUpdate() {
  if (mIsCutCloseCam) return;
  float dt = Time::deltaTime();
  if (mLastDragSpeed != 0 && MapVCamera) {
    mLastDragSpeed = std::max(mLastDragSpeed - dt * AttenuationSpeed, 0.0f);
    if (mLastDragSpeed == 0 && !Raise(this, mSliderEndEvent)) return;
    Vector3 p = MapVCamera->transform()->localPosition();
    MoveMapCamera(BorderCheck(p + MaskRight() * (mLastDargDir.x * mLastDragSpeed * dt) +
                              MaskUp() * (mLastDargDir.y * mLastDragSpeed * dt)));
  }
  if (mPassiveMoveSpeed != 0 && MapVCamera) {
    Vector3 p = MapVCamera->transform()->localPosition();
    MoveMapCamera(BorderCheck(p + mPassiveMoveDir * (mPassiveMoveSpeed * mExpediteMultiple * dt)));
  }
  // Every gesture of the frame, in the order raised: the phase ends (two-finger drag end,
  // pinch end) come before the finger lifts of the same frame. A copy, as the handlers run
  // scripts; a close-view cut started by one of them suspends the rest.
  if (GestureRecognizer* r = GestureRecognizer::Current()) {
    const std::vector<Gesture> gestures = r->FrameGestures();
    for (const Gesture& g : gestures) {
      if (mIsCutCloseCam) break;
      Dispatch(g);
    }
  }
}

void CameraCtrl::Dispatch(const Gesture& g) {
  if (mIsMapVCamera) {
    if (g.touchCount == 2) {
      switch (g.type) {
        case GestureType::TouchStart2Fingers: OnTouchStart2Fingers(); break;
        case GestureType::PinchIn: OnPinch(g.deltaPinch); break;
        case GestureType::PinchOut: OnPinch(-g.deltaPinch); break;
        case GestureType::DragEnd2Fingers: OnDragEnd2Fingers(); break;
        default: break;
      }
    } else if (g.touchCount == 1) {
      switch (g.type) {
        case GestureType::SimpleTap: {
          const Ref<CameraCtrl> self(this);
          OnSimpleTap(g, true);
          if (self) mPreSimpleTapType = 1;
          break;
        }
        case GestureType::LongTapStart: OnLongTapStart(g); break;
        case GestureType::LongTap: OnLongTap(g); break;
        case GestureType::LongTapEnd: (void)Raise(this, mOnLongTapEndEvent); break;
        case GestureType::DragStart: OnDragStart(g); break;
        case GestureType::Drag: OnDrag(g); break;
        case GestureType::DragEnd: OnDragEnd(g); break;
        case GestureType::PinchEnd: SetParams(); break;
        default: break;
      }
    }
    return;
  }
  switch (g.type) {
    case GestureType::TouchDown: {
      const Ref<CameraCtrl> self(this);
      OnSimpleTap(g, false);
      if (self) mPreSimpleTapType = 0;
      break;
    }
    case GestureType::LongTapStart: OnLongTapStart(g); break;
    case GestureType::LongTap: OnLongTap(g); break;
    case GestureType::LongTapEnd: (void)Raise(this, mOnLongTapEndEvent); break;
    case GestureType::OverUIElement: (void)Raise(this, mClickUIEvent); break;
    default: break;
  }
}

void CameraCtrl::OnSimpleTap(const Gesture& g, bool isCheckClickBuild) {
  if (mIsTap && mPreSimpleTapType != 0) return;
  mIsTap = true;
  if (!MapCamera) return;
  RaycastHit hit;
  if (Physics::Raycast(MapCamera->ScreenPointToRay(Flat(g.position)), hit, mRayLength, mMapLayer)) {
    if (!Raise(this, mOnSimpleTapEvent, hit.point, mLastDragSpeed, isCheckClickBuild)) return;
    mLastDragSpeed = 0;
  }
}

void CameraCtrl::OnLongTapStart(const Gesture& g) {
  mIsLongTopStart = true;
  mCurLongTopTime = 0;
  if (!MapCamera) return;
  RaycastHit hit;
  if (Physics::Raycast(MapCamera->ScreenPointToRay(Flat(g.position)), hit, mRayLength, mSingleMapLayer))
    (void)Raise(this, mOnLongTapEventStart, hit.point);
}

void CameraCtrl::OnLongTap(const Gesture& g) {
  float x = g.position.x, y = static_cast<float>(mSceneHeight) - g.position.y;
  if (!mIsLongTopStart) return;
  mCurLongTopTime += Time::deltaTime();
  if (mCurLongTopTime > mLongTopTime) {
    mIsLongTopStart = false;
    (void)Raise(this, mOnLongTapEventTimer, Vector3{x, y, 0});
  }
}

void CameraCtrl::OnPinch(float delta) {
  CurZoomValue = delta;
  if (delta == 0 || !MapVCamera) return;
  float size = MapVCamera->lens().orthographicSize + Time::deltaTime() * PhoneZoomSpeed * delta * 0.1f;
  size = std::min(size, MaxCameraSize);
  size = std::max(size, MinCameraSize);
  MapVCamera->lens().orthographicSize = size;
  CurZoomValue = size;
  (void)Raise(this, mOnPinchEvent, size);
}

void CameraCtrl::OnDragStart(const Gesture& g) {
  mIsDrag = true;
  mOffsetTimes = 0;
  if (mLastDragSpeed != 0) {
    mLastDragSpeed = 0;
    if (!Raise(this, mSliderEndEvent)) return;
  }
  (void)Raise(this, mDragStartEvent, Flat(g.deltaPosition));
}

void CameraCtrl::OnDrag(const Gesture& g) {
  Vector2 d = g.deltaPosition;
  if (d.SqrMagnitude() < 1e-10f) return;
  if (mOffsetTimes < mLoseDragCount) {
    ++mOffsetTimes;
    return;
  }
  if (!MapVCamera) return;
  float dt = Time::deltaTime();
  Vector3 p = MapVCamera->transform()->localPosition();
  MoveMapCamera(BorderCheck(p - MaskRight() * (d.x * MoveSpeed * dt) - MaskUp() * (d.y * MoveSpeed * dt)));
  (void)Raise(this, mDragEvent, Flat(d));
}

void CameraCtrl::OnDragEnd(const Gesture& g) {
  mIsDrag = false;
  Vector2 d = g.deltaPosition;
  if (d.SqrMagnitude() < 1e-10f) {
    mLastDragSpeed = 0;
    (void)Raise(this, mSliderEndEvent);
    return;
  }
  float len = d.Magnitude();
  mLastDragSpeed = std::min(len / mLastSpeedFactor, mMaxLastDragSpeed);
  mLastDargDir = -d / len;
  AttenuationTime = mLastDragSpeed / AttenuationTimeFactor;
  AttenuationSpeed = mLastDragSpeed / AttenuationTime;
  (void)Raise(this, mDragEndEvent, Flat(d));
}

VirtualCamera* CameraCtrl::GetLeisureVCamera() {
  VirtualCamera* next = mCurVCamIsMoveCam ? StandbyMoveVCamera.Get() : StandbyCloseVCamera.Get();
  mCurVCamIsMoveCam = !mCurVCamIsMoveCam;
  mNextVCamera = next;
  return next;
}

void CameraCtrl::CutVCamera() {
  SetLive(mCurVCamera.Get(), false);
  SetLive(mNextVCamera.Get(), true);
  mCurVCamera = mNextVCamera;
  mCurCutCam = mNextVCamera;
}

Vector3 CameraCtrl::GetCurDis(Vector3 mapPos) {
  Vector3 forward = MapCamera ? MapCamera->transform()->rotation() * Vector3{0, 0, 1} : Vector3{0, 0, 1};
  Vector3 start = mapPos + forward * 500;
  RaycastHit hit;
  if (Physics::Raycast(Ray(start, -forward), hit, mRayLength, mTouchMaskLayer) ||
      Physics::Raycast(Ray(start, forward), hit, mRayLength, mTouchMaskLayer))
    return hit.point + mCameraToMaskDis;
  EngineLog::Write(LogType::Error, "Map的某一个点向Mask碰撞层发射线必有交点，场景错误。");
  return mapPos + mCameraToMaskDis;
}

void CameraCtrl::ToMoveVCam(float x, float z) {
  VirtualCamera* next = GetLeisureVCamera();
  mLastDragSpeed = 0;
  mCloseViewV3 = GetCurDis({x, 0, z});
  mIsMapVCamera = false;
  mTargetCamPos = mCloseViewV3;
  mTargetOrtSize = MapVCamera ? MapVCamera->lens().orthographicSize : 0;
  mIsCutMoveCam = true;
  if (CBrain && MapCamera)
    CBrain->SetDefaultBlendTime(std::min(Vector3::Distance(MapCamera->transform()->position(), mTargetCamPos) / 5, 0.5f));
  if (next) {
    next->transform()->SetPosition(mTargetCamPos);
    next->lens().orthographicSize = mTargetOrtSize;
  }
  CutVCamera();
}

void CameraCtrl::SceneOffsetToMapOffset(float x, float y) {
  RaycastHit hit;
  if (MapCamera &&
      Physics::Raycast(MapCamera->ScreenPointToRay({mSceneWidth / 2.0f + x, mSceneHeight / 2.0f + y, 0}), hit,
                       mRayLength, mSingleMapLayer))
    ToMoveVCam(hit.point.x, hit.point.z);
  else
    ToMoveVCam(0, 0);
}

void CameraCtrl::ToCloseViewVCam(float x, float z) {
  GetLeisureVCamera();
  mLastDragSpeed = 0;
  mCloseViewV3 = GetCurDis({x, 0, z - OffsetCloseViewZ});
  CloseViewStep();
}

void CameraCtrl::ToCloseViewVCam() {
  GetLeisureVCamera();
  mLastDragSpeed = 0;
  CloseViewStep();
}

void CameraCtrl::CloseViewStep() {
  if (VirtualCamera* next = mNextVCamera.Get()) {
    next->transform()->SetPosition(mCloseViewV3);
    next->lens().orthographicSize = mCloseViewOrtSize;
  }
  mIsCutCloseCam = true;
  mIsMapVCamera = false;
  if (CBrain) CBrain->SetDefaultBlendTime(0.5f);
  CutVCamera();
  mTargetCamPos = mCloseViewV3;
  mTargetOrtSize = mCloseViewOrtSize;
}

void CameraCtrl::ToMapCamera(bool isFollow) {
  if (isFollow && MapVCamera) MapVCamera->transform()->SetPosition(mCloseViewV3);
  mIsMapVCamera = true;
  mIsCutMoveCam = false;
  SetLive(StandbyMoveVCamera.Get(), false);
  SetLive(StandbyCloseVCamera.Get(), false);
  // The map camera takes over again (a cut left it switched off).
  SetLive(MapVCamera.Get(), true);
  mCurVCamera = MapVCamera;
}

}  // namespace shell
