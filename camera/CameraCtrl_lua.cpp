#include "camera/CameraCtrl.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(CameraCtrl) {
  using C = CameraCtrl;
  lua::Class<C>("CameraCtrl", "Scene camera: tilted map view, glide, pinch, ray-cast taps, cuts to standby cameras")
      .Base<Component>()
      .Property("CBrain", [](const C& c) { return c.CBrain.Get(); }, [](C& c, CameraBrain* b) { c.CBrain = b; })
      .Property("MapVCamera", [](const C& c) { return c.MapVCamera.Get(); }, [](C& c, VirtualCamera* v) { c.MapVCamera = v; })
      .Property("StandbyMoveVCamera", [](const C& c) { return c.StandbyMoveVCamera.Get(); },
                [](C& c, VirtualCamera* v) { c.StandbyMoveVCamera = v; })
      .Property("StandbyCloseVCamera", [](const C& c) { return c.StandbyCloseVCamera.Get(); },
                [](C& c, VirtualCamera* v) { c.StandbyCloseVCamera = v; })
      .Property("MapCamera", [](const C& c) { return c.MapCamera.Get(); }, [](C& c, Camera* v) { c.MapCamera = v; })
      .Property("TouchMask", [](const C& c) { return c.TouchMask.Get(); }, [](C& c, BoxCollider* b) { c.TouchMask = b; })
      .Field("mTouchMaskLayer", &C::mTouchMaskLayer)
      .Field("mSingleMapLayer", &C::mSingleMapLayer)
      .Field("mMapLayer", &C::mMapLayer)
      .Field("mRayLength", &C::mRayLength)
      .Field("mLongTopTime", &C::mLongTopTime)
      .Field("MoveSpeed", &C::MoveSpeed)
      .Field("ZoomSpeed", &C::ZoomSpeed)
      .Field("PhoneZoomSpeed", &C::PhoneZoomSpeed)
      .Field("MaxCameraSize", &C::MaxCameraSize)
      .Field("MinCameraSize", &C::MinCameraSize)
      .Field("AttenuationTimeFactor", &C::AttenuationTimeFactor)
      .Field("mLastSpeedFactor", &C::mLastSpeedFactor)
      .Field("mMaxLastDragSpeed", &C::mMaxLastDragSpeed)
      .Field("mLoseDragCount", &C::mLoseDragCount)
      .Field("mCloseViewOrtSize", &C::mCloseViewOrtSize)
      .Field("mTapTimeOffset", &C::mTapTimeOffset)
      .Field("OffsetCloseViewZ", &C::OffsetCloseViewZ)
      .Field("mIsMapVCamera", &C::mIsMapVCamera)
      .Field("mIsCutMoveCam", &C::mIsCutMoveCam)
      .Field("mIsCutCloseCam", &C::mIsCutCloseCam)
      .Field("mCloseViewV3", &C::mCloseViewV3)
      .Field("mLastDragSpeed", &C::mLastDragSpeed)
      .Field("CurZoomValue", &C::CurZoomValue)
      .Method("SetParams", &C::SetParams, "Recomputes the movement limits")
      .Method("InitCameraToMaskDis", &C::InitCameraToMaskDis)
      .Method("SetPassiveMoveSpeed", &C::SetPassiveMoveSpeed, "(speed)")
      .Method("SetPassiveMoveDir", &C::SetPassiveMoveDir, "(dir)")
      .Method("SetExpediteMultiple", &C::SetExpediteMultiple, "(multiple)")
      .Method("mStopSlider", &C::mStopSlider, "Stops the glide")
      .Method("CheckStopSliderEvent", &C::CheckStopSliderEvent)
      .Method("OnClickUI", &C::OnClickUI)
      .Method("OnLongTapEnd", &C::OnLongTapEnd)
      .Method("OnTouchStart2Fingers", &C::OnTouchStart2Fingers, "Switches pinch detection on")
      .Method("OnDragEnd2Fingers", &C::OnDragEnd2Fingers, "Switches pinch detection off")
      .Method("OnRayToMap",
              [](C& c, float x, float y) {
                RaycastHit hit;
                bool ok = c.OnRayToMap(x, y, hit);
                return std::tuple{ok, hit};
              },
              "(x, y) Screen point with y from the top; true and the hit (out parameter)")
      .Method("MouseRoll", &C::MouseRoll, "Mouse-wheel zoom of desktop hosts")
      .Method("BorderCheck", &C::BorderCheck, "(targetPos) Clamped to the movement limits")
      .Method("ToCloseViewVCam", static_cast<void (C::*)()>(&C::ToCloseViewVCam))
      .Method("ToCloseViewVCam", static_cast<void (C::*)(float, float)>(&C::ToCloseViewVCam), "(x, z)")
      .Method("ToMoveVCam", &C::ToMoveVCam, "(x, z)")
      .Method("GetCurDis", &C::GetCurDis, "(mapPos) The camera position looking at mapPos")
      .Method("SceneOffsetToMapOffset", &C::SceneOffsetToMapOffset, "(x, y)")
      .Method("GetLeisureVCamera", &C::GetLeisureVCamera)
      .Method("CutVCamera", &C::CutVCamera)
      .Method("ToMapCamera", &C::ToMapCamera, "(isFollow)")
      .Method("OnSimpleTap", &C::OnSimpleTap, "(gesture, isCheckClickBuild)")
      .Method("OnLongTapStart", &C::OnLongTapStart, "(gesture)")
      .Method("OnLongTap", &C::OnLongTap, "(gesture)")
      .Method("OnPinch", &C::OnPinch, "(delta)")
      .Method("OnDragStart", &C::OnDragStart, "(gesture)")
      .Method("OnDrag", &C::OnDrag, "(gesture)")
      .Method("OnDragEnd", &C::OnDragEnd, "(gesture)")
      .Event("mDragStartEvent", &C::mDragStartEvent, "(delta)")
      .Event("mDragEvent", &C::mDragEvent, "(delta)")
      .Event("mDragEndEvent", &C::mDragEndEvent, "(delta)")
      .Event("mSliderEndEvent", &C::mSliderEndEvent)
      .Event("mOnPinchEvent", &C::mOnPinchEvent, "(size)")
      .Event("mOnSimpleTapEvent", &C::mOnSimpleTapEvent, "(point, glideSpeed, isCheckClickBuild)")
      .Event("mOnLongTapEventStart", &C::mOnLongTapEventStart, "(point)")
      .Event("mOnLongTapEventTimer", &C::mOnLongTapEventTimer, "(fingerPosition) y from the top")
      .Event("mOnLongTapEndEvent", &C::mOnLongTapEndEvent)
      .Event("mClickUIEvent", &C::mClickUIEvent)
      .Event("mCutCamEndEvent", &C::mCutCamEndEvent)
      .Event("mCutCloseEndEvent", &C::mCutCloseEndEvent)
      .Event("mOnLongTapEvent", &C::mOnLongTapEvent, "(point) Never raised");
}

}  // namespace shell
