#include "platform/render/Camera.h"

#include "platform/lua/Lua.h"
#include "platform/render/VirtualCamera.h"

namespace shell {

LUMORA_LUA_BINDING(Camera) {
  lua::Class<Camera>("Camera", "A camera: projection, viewport, culling mask and screen/world conversions")
      .Base<Component>()
      .StaticProperty("main", &Camera::main, "The active camera marked main, or nil")
      .Property("isMain", &Camera::isMain, &Camera::SetIsMain)
      .Property("orthographic", &Camera::orthographic, &Camera::SetOrthographic)
      .Property("orthographicSize", &Camera::orthographicSize, &Camera::SetOrthographicSize, "Half the view height")
      .Property("fieldOfView", &Camera::fieldOfView, &Camera::SetFieldOfView, "Vertical, degrees")
      .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::SetNearClipPlane)
      .Property("farClipPlane", &Camera::farClipPlane, &Camera::SetFarClipPlane)
      .Property("aspect", &Camera::aspect, &Camera::SetAspect)
      .Property("rect", &Camera::rect, &Camera::SetRect, "Viewport in screen fractions")
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Property("cullingMask", &Camera::cullingMask, &Camera::SetCullingMask)
      .Property("depth", &Camera::depth, &Camera::SetDepth, "Cameras render by increasing depth")
      .Property("backgroundColor", &Camera::backgroundColor, &Camera::SetBackgroundColor, "Fills the image first")
      .Method("Render", &Camera::Render, "Renders into the screen buffer now (each frame does it after LateUpdate)")
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay, "(screen) A ray {origin, direction} through a pixel")
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint, "(world) Pixels; z is the distance in front")
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint, "(screen) The world point z units in front");

  lua::Class<VirtualCamera>("VirtualCamera", "A view a camera brain can show: placement, lens, priority")
      .Base<Component>()
      .Property("Priority", &VirtualCamera::priority, &VirtualCamera::SetPriority)
      .Property("OrthographicSize", [](const VirtualCamera& v) { return v.lens().orthographicSize; },
                [](VirtualCamera& v, float s) { v.lens().orthographicSize = s; })
      .Property("FieldOfView", [](const VirtualCamera& v) { return v.lens().fieldOfView; },
                [](VirtualCamera& v, float f) { v.lens().fieldOfView = f; })
      .Property("Follow", &VirtualCamera::follow, &VirtualCamera::SetFollow)
      .Property("FollowOffset", &VirtualCamera::followOffset, &VirtualCamera::SetFollowOffset)
      .Property("IsLive", &VirtualCamera::IsLive);

  lua::Class<CameraBrain>("CameraBrain", "Shows the live virtual camera of the highest priority, blending between them")
      .Base<Component>()
      .Property("DefaultBlendTime", &CameraBrain::defaultBlendTime, &CameraBrain::SetDefaultBlendTime)
      .Property("ActiveVirtualCamera", &CameraBrain::ActiveVirtualCamera)
      .Property("IsBlending", &CameraBrain::IsBlending)
      .Property("BlendProgress", &CameraBrain::BlendProgress);
}

}  // namespace shell
