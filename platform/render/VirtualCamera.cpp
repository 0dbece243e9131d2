#include "platform/render/VirtualCamera.h"

#include <algorithm>

#include "platform/render/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell {
namespace {
std::vector<Ref<VirtualCamera>>& Registry() {
  static std::vector<Ref<VirtualCamera>> cameras;
  return cameras;
}
uint64_t g_activations = 0;

Quaternion Slerp(Quaternion a, Quaternion b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  float wa, wb;
  if (dot > 0.9995f) {
    wa = 1 - t, wb = t;
  } else {
    float theta = std::acos(dot);
    float s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  Quaternion q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}
}  // namespace

void VirtualCamera::OnEnable() {
  activation_ = ++g_activations;
  auto& r = Registry();
  std::erase_if(r, [this](const Ref<VirtualCamera>& c) { return !c || c.Get() == this; });
  r.emplace_back(this);
}

void VirtualCamera::OnDisable() {
  std::erase_if(Registry(), [this](const Ref<VirtualCamera>& c) { return !c || c.Get() == this; });
}

std::vector<VirtualCamera*> VirtualCamera::LiveCameras() {
  std::vector<VirtualCamera*> out;
  for (const auto& ref : Registry())
    if (VirtualCamera* c = ref.Get(); c && c->IsLive()) out.push_back(c);
  return out;
}

Vector3 VirtualCamera::UpdatedPosition() {
  if (Transform* target = follow_.Get()) transform()->SetPosition(target->position() + followOffset_);
  return transform()->position();
}

Camera* CameraBrain::OutputCamera() const { return GetComponent<Camera>(); }

float CameraBrain::BlendProgress() const {
  if (!blending_ || blendDuration_ <= 0) return 1;
  return std::clamp(blendElapsed_ / blendDuration_, 0.0f, 1.0f);
}

CameraBrain::State CameraBrain::StateOf(VirtualCamera& v) {
  return {v.UpdatedPosition(), v.transform()->rotation(), v.lens()};
}

void CameraBrain::Apply(const State& s) {
  transform()->SetPosition(s.position);
  transform()->SetRotation(s.rotation);
  if (Camera* cam = OutputCamera()) {
    cam->SetOrthographicSize(s.lens.orthographicSize);
    cam->SetFieldOfView(s.lens.fieldOfView);
  }
}

void CameraBrain::LateUpdate() { ManualUpdate(Time::deltaTime()); }

void CameraBrain::ManualUpdate(float deltaTime) {
  VirtualCamera* best = nullptr;
  for (VirtualCamera* v : VirtualCamera::LiveCameras())
    if (!best || v->priority() > best->priority() ||
        (v->priority() == best->priority() && v->activationSequence() > best->activationSequence()))
      best = v;
  if (!best) {
    active_.Reset();
    blending_ = false;
    return;
  }
  if (best != active_.Get()) {
    bool hadCamera = static_cast<bool>(active_);
    active_ = best;
    if (hadCamera && defaultBlendTime_ > 0) {
      // Blend from wherever the real camera is now, which also covers a cut mid-blend.
      Camera* cam = OutputCamera();
      from_ = {transform()->position(), transform()->rotation(),
               {cam ? cam->orthographicSize() : best->lens().orthographicSize,
                cam ? cam->fieldOfView() : best->lens().fieldOfView}};
      blending_ = true;
      blendElapsed_ = 0;
      blendDuration_ = defaultBlendTime_;
      deltaTime = 0;  // the frame of the cut shows the start of the blend
    } else {
      blending_ = false;
    }
  }
  State to = StateOf(*best);
  if (blending_) {
    blendElapsed_ += deltaTime;
    if (blendElapsed_ >= blendDuration_) {
      blending_ = false;
    } else {
      float p = blendElapsed_ / blendDuration_;
      float e = p * p * (3 - 2 * p);  // ease in and out
      State s{Vector3::Lerp(from_.position, to.position, e), Slerp(from_.rotation, to.rotation, e),
              {from_.lens.orthographicSize + (to.lens.orthographicSize - from_.lens.orthographicSize) * e,
               from_.lens.fieldOfView + (to.lens.fieldOfView - from_.lens.fieldOfView) * e}};
      Apply(s);
      return;
    }
  }
  Apply(to);
}

}  // namespace shell
