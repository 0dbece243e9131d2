#include "cutscene/SceneClips.h"

#include <cmath>
#include <numbers>

#include "engine/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell::GameEngine::Timeline {
namespace {

template <class T>
T* Lookup(PlayableDirector& d, const std::string& name) {
  if (name.empty()) return nullptr;
  Object* o = d.GetReferenceValue(name);
  if (auto* t = dynamic_cast<T*>(o)) return t;
  // A scene object names its component of that kind.
  if (auto* so = dynamic_cast<SceneObject*>(o)) {
    if constexpr (std::is_same_v<T, Transform>) return so->transform();
    else if constexpr (std::is_base_of_v<Component, T>) return so->GetComponent<T>();
  }
  if constexpr (std::is_same_v<T, Transform>)
    if (auto* c = dynamic_cast<Component*>(o)) return c->transform();
  return nullptr;
}

}  // namespace

// ---- material value ----

std::unique_ptr<ClipBehaviour> MaterialClip::CreateBehaviour(PlayableDirector& director) const {
  auto b = std::make_unique<MaterialBehaviour>();
  b->targetRender = Lookup<SkinnedMeshRenderer>(director, render);
  b->curMat = Lookup<Material>(director, mat);
  b->key = key;
  b->startValue = startValue;
  b->endValue = endValue;
  return b;
}

void MaterialBehaviour::OnEntered(const ClipFrame&) {
  SkinnedMeshRenderer* r = targetRender.Get();
  Material* m = curMat.Get();
  if (!r || !m) return;
  std::vector<Material*> mats = r->sharedMaterials();
  if (mats.empty()) mats.push_back(m);
  else mats[0] = m;
  r->SetSharedMaterials(mats);
}

void MaterialBehaviour::PrepareFrame(const ClipFrame& frame) {
  SkinnedMeshRenderer* r = targetRender.Get();
  if (key.empty() || !r || !curMat) return;
  if (!block_) block_ = std::make_unique<MaterialPropertyBlock>();
  float t = frame.duration > 0 ? static_cast<float>(frame.localTime) / static_cast<float>(frame.duration) : 0.0f;
  block_->SetFloat(key, startValue + t * (endValue - startValue));
  r->SetPropertyBlock(*block_);
}

// ---- camera shake ----

std::unique_ptr<ClipBehaviour> ShakeClip::CreateBehaviour(PlayableDirector& director) const {
  auto b = std::make_unique<ShakeBehaviour>();
  b->trans = Lookup<Transform>(director, target);
  b->strength = strength;
  b->vibrato = vibrato;
  b->ease = ease;
  return b;
}

void ShakeBehaviour::OnEntered(const ClipFrame& frame) {
  if (Transform* t = trans.Get()) ShakeTween::ShakePosition(t, static_cast<float>(frame.duration), strength, vibrato, ease);
}

void ShakeBehaviour::OnExited(const ClipFrame&) {
  Transform* t = trans.Get();
  if (!t) return;
  if (auto* shake = t->sceneObject()->GetComponent<ShakeTween>()) shake->Kill();
  Vector3 p = t->position();
  t->SetPosition({p.x, kRestHeight, p.z});
}

// ---- light ----

std::unique_ptr<ClipBehaviour> LightControlClip::CreateBehaviour(PlayableDirector&) const {
  return std::make_unique<LightControlBehaviour>(templateValues);
}

void LightControlMixerBehaviour::ProcessFrame(PlayableDirector&, Object* binding, const std::vector<MixInput>& inputs) {
  Light* light = dynamic_cast<Light*>(binding);
  if (!light)
    if (auto* so = dynamic_cast<SceneObject*>(binding)) light = so->GetComponent<Light>();
  m_TrackBinding = light;
  if (!light) return;
  if (!m_FirstFrameHappened) {
    m_DefaultColor = light->color;
    m_DefaultIntensity = light->intensity;
    m_DefaultBounceIntensity = light->bounceIntensity;
    m_DefaultRange = light->range;
    m_FirstFrameHappened = true;
  }
  Color c{0, 0, 0, 0};
  float intensity = 0, bounce = 0, range = 0, total = 0;
  for (const MixInput& in : inputs) {
    auto* b = dynamic_cast<LightControlBehaviour*>(in.behaviour);
    if (!b) continue;
    float w = in.weight;
    c = {c.r + b->color.r * w, c.g + b->color.g * w, c.b + b->color.b * w, c.a + b->color.a * w};
    intensity += b->intensity * w;
    bounce += b->bounceIntensity * w;
    range += b->range * w;
    total += w;
  }
  float rest = 1 - total;
  light->color = {c.r + m_DefaultColor.r * rest, c.g + m_DefaultColor.g * rest, c.b + m_DefaultColor.b * rest,
                  c.a + m_DefaultColor.a * rest};
  light->intensity = intensity + m_DefaultIntensity * rest;
  light->bounceIntensity = bounce + m_DefaultBounceIntensity * rest;
  light->range = range + m_DefaultRange * rest;
}

void LightControlMixerBehaviour::OnDestroy(Object*) {
  bool captured = m_FirstFrameHappened;
  m_FirstFrameHappened = false;
  Light* light = m_TrackBinding.Get();
  if (!light || !captured) return;
  light->color = m_DefaultColor;
  light->intensity = m_DefaultIntensity;
  light->bounceIntensity = m_DefaultBounceIntensity;
  light->range = m_DefaultRange;
}

// ---- global time scale ----

std::unique_ptr<ClipBehaviour> TimeDilationClip::CreateBehaviour(PlayableDirector&) const {
  return std::make_unique<TimeDilationBehaviour>(templateValues);
}

void TimeDilationMixerBehaviour::ProcessFrame(PlayableDirector&, Object*, const std::vector<MixInput>& inputs) {
  float sum = 0, total = 0;
  bool any = false;
  for (const MixInput& in : inputs) {
    auto* b = dynamic_cast<TimeDilationBehaviour*>(in.behaviour);
    if (!b) continue;
    sum += in.weight * b->timeScale;
    total += in.weight;
    if (in.weight > 0) any = true;
  }
  Time::SetTimeScale(any ? sum + defaultTimeScale * (1 - total) : defaultTimeScale);
}

void TimeDilationMixerBehaviour::Restore() { Time::SetTimeScale(defaultTimeScale); }

}  // namespace shell::GameEngine::Timeline

// ---- transform tween ----

namespace shell {
namespace {

constexpr float kDeg2Rad = std::numbers::pi_v<float> / 180;

bool IsZero(Vector3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }
Quaternion Add(Quaternion a, Quaternion b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Quaternion Scale(Quaternion q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Quaternion Normalize(Quaternion q) {
  float m = std::sqrt(Dot(q, q));
  if (m <= 0) {
    Log::Warning("Cannot normalize a quaternion with zero magnitude.");
    return Quaternion::Identity();
  }
  return Scale(q, 1 / m);
}
// Rotation of Euler angles in degrees (converted with pi/180 and back, as authored).
Quaternion FromEuler(Vector3 deg) {
  Vector3 rad{deg.x * kDeg2Rad, deg.y * kDeg2Rad, deg.z * kDeg2Rad};
  return Quaternion::Euler(rad.x / kDeg2Rad, rad.y / kDeg2Rad, rad.z / kDeg2Rad);
}
Quaternion Nlerp(Quaternion a, Quaternion b, float t) {
  if (Dot(a, b) < 0) b = Scale(b, -1);
  return Normalize(Add(Scale(a, 1 - t), Scale(b, t)));
}

}  // namespace

std::unique_ptr<ClipBehaviour> TransformTweenClip::CreateBehaviour(PlayableDirector& director) const {
  auto b = std::make_unique<TransformTweenBehaviour>(templateValues);
  auto resolve = [&](const std::string& name) -> Transform* {
    if (name.empty()) return nullptr;
    Object* o = director.GetReferenceValue(name);
    if (auto* t = dynamic_cast<Transform*>(o)) return t;
    if (auto* so = dynamic_cast<SceneObject*>(o)) return so->transform();
    return nullptr;
  };
  b->startLocation = resolve(startLocation);
  b->endLocation = resolve(endLocation);
  b->startPos = startPos;
  b->endPos = endPos;
  b->startRot = startRot;
  b->endRot = endRot;
  return b;
}

void TransformTweenBehaviour::PrepareFrame(const ClipFrame&) {
  if (Transform* s = startLocation.Get()) {
    startingPosition = s->position();
    startingRotation = s->rotation();
  }
}

float TransformTweenBehaviour::EvaluateCurrentCurve(float time) const {
  switch (tweenType) {
    case TweenType::Linear: return m_LinearCurve.Evaluate(time);
    case TweenType::Deceleration: return m_DecelerationCurve.Evaluate(time);
    case TweenType::Harmonic: return m_HarmonicCurve.Evaluate(time);
    case TweenType::Custom: {
      const auto& k = customCurve.keys();
      auto near = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
      bool ok = !k.empty() && near(k.front().time, 0) && near(k.front().value, 0) && near(k.back().time, 1) &&
                near(k.back().value, 1);
      if (!ok) {
        Log::Error("Custom Curve is not normalised.  Curve must start at 0,0 and end at 1,1.");
        return 0;
      }
      return customCurve.Evaluate(time);
    }
  }
  return 0;
}

void TransformTweenMixerBehaviour::ProcessFrame(PlayableDirector&, Object* binding, const std::vector<MixInput>& inputs) {
  Transform* tr = dynamic_cast<Transform*>(binding);
  if (!tr)
    if (auto* so = dynamic_cast<SceneObject*>(binding)) tr = so->transform();
  if (!tr) return;
  Vector3 p0 = tr->localPosition();
  Quaternion r0 = tr->localRotation();
  Vector3 blendedPos;
  Quaternion blendedRot{0, 0, 0, 0};
  float posWeight = 0, rotWeight = 0;
  for (const MixInput& in : inputs) {
    auto* b = dynamic_cast<TransformTweenBehaviour*>(in.behaviour);
    if (!b) continue;
    Transform* endLoc = b->endLocation.Get();
    if (!endLoc && IsZero(b->endPos)) continue;
    endPos = endLoc ? endLoc->position() : b->endPos;
    endRot = endLoc ? endLoc->rotation() : FromEuler(b->endRot);
    float w = in.weight;
    if (!m_FirstFrameHappened && !b->startLocation) {
      b->startingPosition = IsZero(b->startPos) ? p0 : b->startPos;
      b->startingRotation = IsZero(b->startRot) ? r0 : FromEuler(b->startRot);
    }
    if (b->isStart) {
      if (IsZero(b->startPos)) b->startingPosition = tr->localPosition();
      if (IsZero(b->startRot)) b->startingRotation = tr->localRotation();
    }
    float t = in.duration > 0 ? static_cast<float>(in.localTime / in.duration) : 0;
    float c = b->EvaluateCurrentCurve(t);
    if (b->tweenPosition) {
      float cc = std::clamp(c, 0.0f, 1.0f);
      blendedPos = blendedPos + (b->startingPosition + (endPos - b->startingPosition) * cc) * w;
      posWeight += w;
    }
    if (b->tweenRotation) {
      Quaternion q = Nlerp(b->startingRotation, endRot, c);
      if (Dot(q, blendedRot) < 0) q = Scale(q, -1);
      blendedRot = Add(blendedRot, Scale(q, w));
      rotWeight += w;
    }
  }
  tr->SetLocalPosition(blendedPos + p0 * (1 - posWeight));
  tr->SetLocalRotation(Add(blendedRot, Scale(r0, 1 - rotWeight)));
  m_FirstFrameHappened = true;
}

}  // namespace shell
