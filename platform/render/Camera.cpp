#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell {
namespace {
std::vector<Ref<Camera>>& Registry() {
  static std::vector<Ref<Camera>> cameras;
  return cameras;
}
float TanHalf(float fovDeg) { return std::tan(fovDeg * std::numbers::pi_v<float> / 360.0f); }
}  // namespace

Camera* Camera::main() {
  for (const auto& ref : Registry())
    if (Camera* c = ref.Get(); c && c->isMain_ && c->isActiveAndEnabled()) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (const auto& ref : Registry())
    if (Camera* c = ref.Get(); c && c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

void Camera::OnEnable() {
  auto& r = Registry();
  std::erase_if(r, [this](const Ref<Camera>& c) { return !c || c.Get() == this; });
  r.emplace_back(this);
}

void Camera::OnDisable() {
  std::erase_if(Registry(), [this](const Ref<Camera>& c) { return !c || c.Get() == this; });
}

Rect Camera::pixelRect() const {
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  return {rect_.x * w, rect_.y * h, rect_.width * w, rect_.height * h};
}

int Camera::pixelWidth() const { return static_cast<int>(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(pixelRect().height)); }

float Camera::aspect() const {
  if (aspect_ > 0) return aspect_;
  Rect p = pixelRect();
  return p.height > 0 ? p.width / p.height : 1.0f;
}

bool Camera::IsLayerVisible(int layer) const {
  return layer >= 0 && layer < 32 && ((static_cast<uint32_t>(cullingMask_) >> layer) & 1u);
}

Vector2 Camera::ToViewport(Vector3 screen) const {
  Rect p = pixelRect();
  float nx = p.width > 0 ? (screen.x - p.x) / p.width * 2 - 1 : 0;
  float ny = p.height > 0 ? (screen.y - p.y) / p.height * 2 - 1 : 0;
  return {nx, ny};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  const Transform* t = transform();
  Quaternion q = t->rotation();
  Vector3 right = q * Vector3{1, 0, 0}, up = q * Vector3{0, 1, 0}, forward = q * Vector3{0, 0, 1};
  Vector2 n = ToViewport(screen);
  if (orthographic_) {
    Vector3 origin = t->position() + right * (n.x * orthographicSize_ * aspect()) + up * (n.y * orthographicSize_) +
                     forward * near_;
    return Ray(origin, forward);
  }
  float th = TanHalf(fieldOfView_);
  Vector3 dir = forward + right * (n.x * th * aspect()) + up * (n.y * th);
  return Ray(t->position(), dir);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Transform* t = transform();
  Vector3 local = t->rotation().Inverse() * (world - t->position());
  float nx, ny;
  if (orthographic_) {
    nx = local.x / (orthographicSize_ * aspect());
    ny = local.y / orthographicSize_;
  } else {
    float th = TanHalf(fieldOfView_);
    float z = local.z != 0 ? local.z : 1e-6f;
    nx = local.x / (z * th * aspect());
    ny = local.y / (z * th);
  }
  Rect p = pixelRect();
  return {p.x + (nx + 1) * 0.5f * p.width, p.y + (ny + 1) * 0.5f * p.height, local.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const Transform* t = transform();
  Quaternion q = t->rotation();
  Vector2 n = ToViewport(screen);
  float hx, hy;
  if (orthographic_) {
    hx = n.x * orthographicSize_ * aspect();
    hy = n.y * orthographicSize_;
  } else {
    float th = TanHalf(fieldOfView_);
    hx = n.x * th * aspect() * screen.z;
    hy = n.y * th * screen.z;
  }
  return t->position() + q * Vector3{hx, hy, screen.z};
}

}  // namespace shell
