#include "camera/CameraController.h"

#include "camera/CameraSetting.h"
#include "platform/lua/Lua.h"

namespace shell::Game::GameCamera {

LUMORA_LUA_BINDING(CameraController) {
  using C = CameraController;
  lua::Class<C>("CameraController", "World-map camera: drag, inertia, pinch zoom, map-area bounds")
      .Namespace("Game.GameCamera")
      .Base<Component>()
      .Method("InitCameraSize", &C::InitCameraSize, "Measures the view extents from the real camera's size")
      .Method("ResetPosition", &C::ResetPosition, "(position) Drag position and clamped start; the view stays")
      .Method("ResetVCamera", &C::ResetVCamera, "(cmTrans) Size of the virtual camera on cmTrans and its position")
      .Method("ResetVCameraSize", &C::ResetVCameraSize, "(cmTrans)")
      .Method("ResetVCameraPos", &C::ResetVCameraPos, "(newTrans)")
      .Method("RayCastGround",
              [](C& c, lua::LuaTable pos) {
                Vector3 p{pos.Get<float>("x"), pos.Get<float>("y"), pos.Get<std::optional<float>>("z").value_or(0)};
                Vector3 hitPos;
                bool ok = c.RayCastGround(p, hitPos);
                return std::tuple{ok, hitPos};
              },
              "(pos) Vector3 or Vector2 (z = 0); true when the ground is hit, and hitPos (= pos)")
      .Method("OnETDragStart", &C::OnETDragStart, "(gesture)")
      .Method("OnETDrag", &C::OnETDrag, "(gesture)")
      .Method("OnETDragEnd", &C::OnETDragEnd, "(gesture)")
      .Method("OnETPinch", &C::OnETPinch, "(gesture)")
      .Method("OnETPinchEnd", &C::OnETPinchEnd, "(gesture)")
      .Method("OnETTap", &C::OnETTap, "(gesture)")
      .Method("OnEtTouchStart", &C::OnEtTouchStart, "(gesture) Does nothing")
      .Method("OnEtTouchDown", &C::OnEtTouchDown, "(gesture) Does nothing")
      .Method("OnEtTouchUp", &C::OnEtTouchUp, "(gesture) Does nothing")
      .Method("OnETTouchStart2Fingers", &C::OnETTouchStart2Fingers, "(gesture) Does nothing")
      .Method("ZoomIn", &C::ZoomIn, "Does nothing")
      .Method("ZoomOut", &C::ZoomOut, "Does nothing")
      .Method("FocusIn", &C::FocusIn, "Does nothing")
      .Method("FocusOut", &C::FocusOut, "Does nothing")
      .Property("mCamera", [](const C& c) { return c.mCamera.Get(); }, [](C& c, shell::Camera* v) { c.mCamera = v; })
      .Property("vCamera", [](const C& c) { return c.vCamera.Get(); }, [](C& c, VirtualCamera* v) { c.vCamera = v; })
      .Field("ZoomSpeed", &C::ZoomSpeed)
      .Field("MinZoomSize", &C::MinZoomSize)
      .Field("MaxZoomSize", &C::MaxZoomSize)
      .Property("mCameraCollider", [](const C& c) { return c.mCameraCollider.Get(); },
                [](C& c, BoxCollider2D* v) { c.mCameraCollider = v; })
      .Field("IsMoving", &C::IsMoving)
      .Property("Target", [](const C& c) { return c.Target.Get(); }, [](C& c, shell::Transform* t) { c.Target = t; })
      .Field("DragCameraMoveVector", &C::DragCameraMoveVector)
      .Field("ScreenRatio", &C::ScreenRatio)
      .Field("IsPinching", &C::IsPinching)
      .Field("IsSmoothingEnabled", &C::IsSmoothingEnabled)
      .Field("IsDragging", &C::IsDragging)
      .Property("Transform", [](C& c) { return c.GetTransform(); }, "The controller's own transform")
      .Event("OnDragStartEvent", &C::OnDragStartEvent, "(viewPosition)")
      .Event("OnDragingEvent", &C::OnDragingEvent, "(targetPosition)")
      .Event("OnDragEndEvent", &C::OnDragEndEvent, "(fingerPosition) pixels (x, y, 0)")
      .Event("OnClickEvent", &C::OnClickEvent, "(fingerPosition) pixels (x, y, 0)")
      .Event("OnTouchStartEvent", &C::OnTouchStartEvent, "(fingerPosition) Never raised")
      .Event("OnTouchDownEvent", &C::OnTouchDownEvent, "(fingerPosition) Never raised")
      .Event("OnTouchUpEvent", &C::OnTouchUpEvent, "(fingerPosition) Never raised")
      .Event("OnPressMoveEvent", &C::OnPressMoveEvent, "(fingerPosition) Never raised")
      .Event("OnReleaseEvent", &C::OnReleaseEvent, "(fingerPosition) Never raised");

  lua::Class<CameraCopy>("CameraCopy", "Keeps this object's camera in step with another camera")
      .Namespace("Game.GameCamera")
      .Base<Component>()
      .Field("SyncTransform", &CameraCopy::SyncTransform)
      .Property("Camera", &CameraCopy::GetCamera, &CameraCopy::SetCamera, "The camera to copy");

  using S = GameEngine::Camera::CameraSetting;
  lua::Class<S>("CameraSetting", "Camera settings of the content authors")
      .Namespace("GameEngine.Camera")
      .Constructor<>()
      .Field("TweenTime", &S::TweenTime)
      .Field("TouchTweenTime", &S::TouchTweenTime)
      .Field("MoveSpeed", &S::MoveSpeed)
      .Field("Threshold", &S::Threshold)
      .Field("ZoomFactor", &S::ZoomFactor)
      .Field("ZoomSpeed", &S::ZoomSpeed)
      .Field("MaxRotation", &S::MaxRotation)
      .Field("MinRotation", &S::MinRotation)
      .Field("MaxPosition", &S::MaxPosition)
      .Field("MinPosition", &S::MinPosition)
      .Field("MaxZoomSize", &S::MaxZoomSize)
      .Field("MinZoomSize", &S::MinZoomSize)
      .Field("FocusHeight", &S::FocusHeight);
}

}  // namespace shell::Game::GameCamera
