#include "platform/scene/Transform.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Transform) {
  lua::Class<Transform>("Transform", "Position, rotation and scale of a scene object, local to its parent")
      .Base<Component>()
      .NotAddable()
      .Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
      .Property("position", &Transform::position, &Transform::SetPosition, "World position")
      .Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation)
      .Property("rotation", &Transform::rotation, &Transform::SetRotation, "World rotation")
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles, "Degrees")
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles, "World rotation in degrees")
      .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
      .Property("lossyScale", &Transform::lossyScale, "World scale")
      .Property("parent", &Transform::parent, [](Transform& t, Transform* p) { t.SetParent(p); })
      .Property("childCount", &Transform::childCount)
      .Method("GetChild", &Transform::GetChild, "(index) The child at a 0-based index, or nil")
      .Method("Find", &Transform::Find, "(path) A descendant by \"a/b/c\", or nil")
      .Method("SetParent", [](Transform& t, Transform* p) { t.SetParent(p); }, "(parent) Keeps the world position")
      .Method("SetParent", &Transform::SetParent, "(parent, worldPositionStays)")
      .Method("Translate", &Transform::Translate, "(delta) Moves the local position")
      .Method("TransformPoint", &Transform::TransformPoint, "(point) Local to world")
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint, "(point) World to local");
}

}  // namespace shell
