#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/assets/ScreenBuffer.h"
#include "platform/base/EngineLog.h"
#include "platform/render/ImageEffect.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell {
namespace {
std::vector<Ref<Camera>>& Registry() {
  static std::vector<Ref<Camera>> cameras;
  return cameras;
}

// The frame's rendering step on the engine of the enabled cameras: installed with the
// first enabled camera, removed with the last (the engine disables every camera before it
// goes, so the hook never outlives its engine).
uint8_t To8(float v) { return uint8_t(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.f + 0.5f); }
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
  // The cameras draw the screen when a reader asks for the frame's picture.
  ScreenBuffer::SetRenderer(&Camera::RenderAll);
}

void Camera::OnDisable() {
  std::erase_if(Registry(), [this](const Ref<Camera>& c) { return !c || c.Get() == this; });
  if (Registry().empty()) ScreenBuffer::SetRenderer(nullptr);
}

void Camera::RenderAll() {
  std::vector<Camera*> cameras = allCameras();
  std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth_ < b->depth_; });
  std::vector<Ref<Camera>> refs(cameras.begin(), cameras.end());
  for (const Ref<Camera>& c : refs)
    if (Camera* cam = c.Get(); cam && cam->isActiveAndEnabled()) cam->Render();
}

void Camera::Render() {
  RenderTexture& screen = ScreenBuffer::Current();
  const Rect p = pixelRect();
  const int x0 = std::clamp(int(std::lround(p.x)), 0, screen.width());
  const int y0 = std::clamp(int(std::lround(p.y)), 0, screen.height());
  const int x1 = std::clamp(int(std::lround(p.x + p.width)), 0, screen.width());
  const int y1 = std::clamp(int(std::lround(p.y + p.height)), 0, screen.height());
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return;
  const size_t row = size_t(w) * 4, stride = size_t(screen.width()) * 4;
  uint8_t* dst = screen.pixels().data() + size_t(y0) * stride + size_t(x0) * 4;

  std::vector<ImageEffect*> effects;
  for (const auto& c : sceneObject()->components())
    if (auto* e = dynamic_cast<ImageEffect*>(c.get()); e && c->isActiveAndEnabled()) effects.push_back(e);

  // The background, as the first row copied down.
  std::vector<uint8_t> line(row);
  const uint8_t bg[4] = {To8(background_.r), To8(background_.g), To8(background_.b), To8(background_.a)};
  for (size_t i = 0; i < row; i += 4) std::copy(bg, bg + 4, line.begin() + i);
  if (effects.empty()) {
    for (int y = 0; y < h; ++y) std::copy(line.begin(), line.end(), dst + size_t(y) * stride);
    return;
  }
  RenderTexture* image = RenderTexture::GetTemporary(w, h);
  for (int y = 0; y < h; ++y) std::copy(line.begin(), line.end(), image->pixels().begin() + size_t(y) * row);
  // Each effect reads the image and writes the next one; one that fails passes it on.
  for (ImageEffect* e : effects) {
    RenderTexture* next = RenderTexture::GetTemporary(w, h);
    try {
      e->OnRenderImage(*image, *next);
    } catch (const std::exception& ex) {
      EngineLog::Write(LogType::Error, std::string("image effect on camera ") + sceneObject()->name() + ": " + ex.what());
      next->pixels() = image->pixels();
    }
    RenderTexture::ReleaseTemporary(image);
    image = next;
  }
  for (int y = 0; y < h; ++y) std::copy_n(image->pixels().begin() + size_t(y) * row, row, dst + size_t(y) * stride);
  RenderTexture::ReleaseTemporary(image);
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
