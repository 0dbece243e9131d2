#include "camera/EasyTouchListener.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(EasyTouchListener) {
  using L = EasyTouchListener;
  lua::Class<L>("EasyTouchListener", "Gestures as flat events with plain numbers, and recogniser switches")
      .Base<Component>()
      .NotAddable()
      .StaticProperty("Instance", &L::Instance, "The listener, created on first use")
      .Static("InitEasyTouch", &L::InitEasyTouch, "Re-applies the creation settings")
      .Static("Destroy", &L::Destroy, "Destroys the listener's object")
      .Method("InitDelegate", &L::InitDelegate)
      .Method("GetEasyTouch", &L::GetEasyTouch, "The gesture recogniser")
      .Method("SetThisEnable", &L::SetThisEnable, "(isEnable)")
      .Method("AddCamera", &L::AddCamera, "(c, isGUi) Adds a picking camera")
      .Method("RemoveTouchCamera", &L::RemoveTouchCamera, "(c)")
      .Method("SetIsAutoSelete", &L::SetIsAutoSelete, "(isAuto)")
      .Method("Set3DPickAbleLayers", &L::Set3DPickAbleLayers, "(layer) Layer mask of 3D picking")
      .Method("Set2DPickAbleLayers", &L::Set2DPickAbleLayers, "(layer) -1 switches 2D picking off")
      .Method("SetLongTapTime", &L::SetLongTapTime, "(time) Seconds")
      .Method("Set2FingersGestureSwitch", &L::Set2FingersGestureSwitch, "(isOpen)")
      .Method("SetPinchSwitch", &L::SetPinchSwitch, "(isOpen)")
      .Method("SetTwistSwitch", &L::SetTwistSwitch, "(isOpen)")
      .Method("Set2FingersSwipeSwitch", &L::Set2FingersSwipeSwitch, "(isOpen)")
      .Method("Raycast",
              [](L& l, Ray ray) {
                RaycastHit hit;
                bool ok = l.Raycast(ray, hit);
                return std::tuple{ok, hit};
              },
              "(ray) true and the hit (out parameter), or false")
      .Method("Raycast",
              [](L& l, Ray ray, float maxDistance, int layerMask) {
                RaycastHit hit;
                bool ok = l.Raycast(ray, hit, maxDistance, layerMask);
                return std::tuple{ok, hit};
              },
              "(ray, maxDistance, layerMask) true and the hit (out parameter), or false")
      .Method("SetFollowOffset", &L::SetFollowOffset, "(vCamera, offset)")
      .Method("SetVCameraOrtSize", &L::SetVCameraOrtSize, "(camera, ortSize)")
      .Method("GetVCameraOrtSize", &L::GetVCameraOrtSize, "(camera)")
      .Method("SetBrainTime", &L::SetBrainTime, "(cb, time) Default blend time of the brain")
      .Event("OnTouchStartEvent", &L::OnTouchStartEvent, "(x, y)")
      .Event("OnTouchDownEvent", &L::OnTouchDownEvent, "(x, y)")
      .Event("OnTouchUpEvent", &L::OnTouchUpEvent, "(x, y)")
      .Event("OnSimpleTapEvent", &L::OnSimpleTapEvent, "(x, y)")
      .Event("OnLongTapStartEvent", &L::OnLongTapStartEvent, "(x, y)")
      .Event("OnLongTapEvent", &L::OnLongTapEvent, "(x, y, deltaTime)")
      .Event("OnLongTapEndEvent", &L::OnLongTapEndEvent)
      .Event("OnDragStartEvent", &L::OnDragStartEvent, "(x, y)")
      .Event("OnDragEvent", &L::OnDragEvent, "(x, y)")
      .Event("OnDragEndEvent", &L::OnDragEndEvent, "(deltaX, deltaY)")
      .Event("OnPinchInEvent", &L::OnPinchInEvent, "(pinchDelta, deltaTime)")
      .Event("OnPinchOutEvent", &L::OnPinchOutEvent, "(pinchDelta, deltaTime)")
      .Event("OnPinchEndEvent", &L::OnPinchEndEvent)
      .Event("OnTouchStart2FingersEvent", &L::OnTouchStart2FingersEvent)
      .Event("OnTouchEnd2FingersEvent", &L::OnTouchEnd2FingersEvent)
      .Event("OnSwipeStartEvent", &L::OnSwipeStartEvent, "(x, y)")
      .Event("OnSwipeEvent", &L::OnSwipeEvent, "(x, y)")
      .Event("OnSwipeEndEvent", &L::OnSwipeEndEvent, "(x, y)")
      .Event("OnSwipe2FingersStartEvent", &L::OnSwipe2FingersStartEvent)
      .Event("OnSwipe2FingersEvent", &L::OnSwipe2FingersEvent)
      .Event("OnSwipe2FingersEndEvent", &L::OnSwipe2FingersEndEvent)
      .Event("OnCancelEvent", &L::OnCancelEvent)
      .Event("OnCancel2FingersEvent", &L::OnCancel2FingersEvent)
      .Event("OnClickUIEvent", &L::OnClickUIEvent)
      .Event("OnUIElementTouchUp", &L::OnUIElementTouchUp)
      .Event("OnLateUpdate", &L::OnLateUpdate, "(deltaTime)")
      .Event("OnAllEvent", &L::OnAllEvent, "(gesture) Never raised")
      .Event("OnPinchEvent", &L::OnPinchEvent, "(a, b) Never raised");
}

}  // namespace shell
