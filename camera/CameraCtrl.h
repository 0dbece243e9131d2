#pragma once
// The scene camera: a map virtual camera tilted 55 degrees over a 3D ground, slid by one-
// finger drags across the plane of a touch-mask box, gliding to a stop after a release,
// zoomed by pinches, resolving taps and long taps to world points by ray casts, and cutting
// (with a short blend) to one of two standby virtual cameras and back. Reads the current
// recogniser's gestures of the frame once per late frame step. Main thread only.
#include "platform/base/Event.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Component.h"
#include "platform/touch/GestureRecognizer.h"

namespace shell {

class CameraCtrl : public Component {
 public:
  // Scene references.
  Ref<CameraBrain> CBrain;
  Ref<VirtualCamera> MapVCamera, StandbyMoveVCamera, StandbyCloseVCamera;
  Ref<Camera> MapCamera;
  Ref<BoxCollider> TouchMask;

  // Settings.
  int mTouchMaskLayer = 1024;
  int mSingleMapLayer = 2048;
  int mMapLayer = 18432;
  float mRayLength = 5000;
  float mLongTopTime = 0.3f;
  float MoveSpeed = 0.438f;
  float ZoomSpeed = 50;
  float PhoneZoomSpeed = 1;
  float MaxCameraSize = 15, MinCameraSize = 2;
  float AttenuationTimeFactor = 6;
  float mLastSpeedFactor = 10;
  float mMaxLastDragSpeed = 10;
  float AttenuationTime = 3;
  int mLoseDragCount = 1;
  float mCloseViewOrtSize = 8;
  float mTapTimeOffset = 0.15f;
  float mExpediteMultiple = 1;
  float OffsetCloseViewZ = 3.8f;

  // State.
  bool mIsMapVCamera = true;
  Ref<VirtualCamera> mCurVCamera, mNextVCamera;
  bool mCurVCamIsMoveCam = false;
  Ref<VirtualCamera> mCurCutCam;
  bool mIsCutMoveCam = false, mIsCutCloseCam = false;
  Vector3 mTargetCamPos;
  float mTargetOrtSize = 0;
  Vector3 mCloseViewV3;
  Vector3 mCameraToMaskDis;
  float mCameraMinX = 0, mCameraMaxX = 0, mCameraMinY = 0, mCameraMaxY = 0, mCameraMinZ = 0, mCameraMaxZ = 0;
  Vector3 mNextPosition;
  float mLastDragSpeed = 0;
  Vector2 mLastDargDir;
  float AttenuationSpeed = 0;
  int mOffsetTimes = 0;
  bool mIsDrag = false, mIsZoom = false;
  float CurZoomValue = 0;
  bool mIsTap = false;
  float mTapTime = 0;
  int mPreSimpleTapType = 1;
  bool mIsLongTopStart = false;
  float mCurLongTopTime = 0;
  float mPassiveMoveSpeed = 0;
  Vector3 mPassiveMoveDir;
  int mSceneWidth = 0, mSceneHeight = 0;

  Event<Vector3> mDragStartEvent, mDragEvent, mDragEndEvent;
  Event<> mSliderEndEvent;
  Event<float> mOnPinchEvent;
  Event<Vector3, float, bool> mOnSimpleTapEvent;
  Event<Vector3> mOnLongTapEventStart, mOnLongTapEventTimer;
  Event<> mOnLongTapEndEvent, mClickUIEvent, mCutCamEndEvent, mCutCloseEndEvent;
  Event<Vector3> mOnLongTapEvent;  // never raised

  void SetParams();
  void InitCameraToMaskDis();
  void SetPassiveMoveSpeed(float speed) { mPassiveMoveSpeed = speed; }
  void SetPassiveMoveDir(Vector3 dir) { mPassiveMoveDir = dir; }
  void SetExpediteMultiple(float multiple) { mExpediteMultiple = multiple; }
  void mStopSlider() { mLastDragSpeed = 0; }
  void CheckStopSliderEvent();
  void OnClickUI();
  void OnLongTapEnd();
  void OnTouchStart2Fingers();
  void OnDragEnd2Fingers();
  bool OnRayToMap(float x, float y, RaycastHit& hitInfo);
  void MouseRoll();
  Vector3 BorderCheck(Vector3 targetPos);
  void ToCloseViewVCam();
  void ToCloseViewVCam(float x, float z);
  void ToMoveVCam(float x, float z);
  Vector3 GetCurDis(Vector3 mapPos);
  void SceneOffsetToMapOffset(float x, float y);
  VirtualCamera* GetLeisureVCamera();
  void CutVCamera();
  void ToMapCamera(bool isFollow);

  // Gesture handlers.
  void OnSimpleTap(const Gesture& g, bool isCheckClickBuild);
  void OnLongTapStart(const Gesture& g);
  void OnLongTap(const Gesture& g);
  void OnPinch(float delta);
  void OnDragStart(const Gesture& g);
  void OnDrag(const Gesture& g);
  void OnDragEnd(const Gesture& g);

  void Start() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void CloseViewStep();
  void Dispatch(const Gesture& g);
  Vector3 MaskRight() const;
  Vector3 MaskUp() const;
  void MoveMapCamera(Vector3 localPos);
};

}  // namespace shell
