// Cameras and tile maps as object templates describe them.
//   Camera: orthographic (bool), orthographicSize, fieldOfView, nearClipPlane,
//           farClipPlane, depth, cullingMask (numbers), isMain (bool),
//           backgroundColor [r, g, b, a], rect [x, y, width, height] (screen fractions).
//   Tilemap: no fields (its cells are set at run time).
#include <array>
#include <cmath>
#include <cstdint>
#include <variant>

#include "platform/assets/ObjectTemplate.h"
#include "platform/render/Camera.h"
#include "platform/render/Tilemap.h"
#include "platform/scene/SceneObject.h"

namespace shell {
namespace {

void MakeCamera(SceneObject& target, const ComponentRecord& r) {
  auto* c = target.AddComponent<Camera>();
  for (auto& [key, value] : r.fields) {
    if (const bool* b = std::get_if<bool>(&value)) {
      if (key == "orthographic")
        c->SetOrthographic(*b);
      else if (key == "isMain")
        c->SetIsMain(*b);
    } else if (const double* d = std::get_if<double>(&value); d && std::isfinite(*d)) {
      const float f = static_cast<float>(*d);
      if (key == "orthographicSize")
        c->SetOrthographicSize(f);
      else if (key == "fieldOfView")
        c->SetFieldOfView(f);
      else if (key == "nearClipPlane")
        c->SetNearClipPlane(f);
      else if (key == "farClipPlane")
        c->SetFarClipPlane(f);
      else if (key == "depth")
        c->SetDepth(f);
      else if (key == "cullingMask" && *d >= INT32_MIN && *d <= UINT32_MAX)
        c->SetCullingMask(static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(*d))));
    } else if (const auto* a = std::get_if<std::array<float, 4>>(&value)) {
      if (key == "backgroundColor")
        c->SetBackgroundColor({(*a)[0], (*a)[1], (*a)[2], (*a)[3]});
      else if (key == "rect")
        c->SetRect({(*a)[0], (*a)[1], (*a)[2], (*a)[3]});
    }
  }
}

const bool kRegistered = [] {
  ObjectTemplate::RegisterComponentType("Camera", MakeCamera);
  ObjectTemplate::RegisterComponentType(
      "Tilemap", [](SceneObject& target, const ComponentRecord&) { target.AddComponent<Tilemap>(); });
  return true;
}();

}  // namespace
}  // namespace shell
