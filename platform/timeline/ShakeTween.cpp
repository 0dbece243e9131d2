#include "platform/timeline/ShakeTween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell {

float EaseValue(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  constexpr float pi = std::numbers::pi_v<float>;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * pi / 2);
    case Ease::OutSine: return std::sin(t * pi / 2);
    case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
  }
  return t;
}

ShakeTween* ShakeTween::ShakePosition(Transform* target, float duration, Vector3 strength, int vibrato, Ease ease) {
  if (!target || !target->sceneObject()) return nullptr;
  ShakeTween* s = target->sceneObject()->GetComponent<ShakeTween>();
  if (s && s->playing_) s->Kill();
  if (!s) s = target->sceneObject()->AddComponent<ShakeTween>();
  s->origin_ = target->localPosition();
  s->strength_ = strength;
  s->duration_ = std::max(duration, 0.0f);
  s->elapsed_ = 0;
  s->vibrato_ = std::max(vibrato, 0);
  s->ease_ = ease;
  s->playing_ = true;
  return s;
}

void ShakeTween::Kill() {
  if (!playing_) return;
  playing_ = false;
  if (Transform* t = transform()) t->SetLocalPosition(origin_);
}

void ShakeTween::Update() {
  if (!playing_) return;
  elapsed_ += Time::deltaTime();
  if (elapsed_ >= duration_) {
    Kill();
    return;
  }
  float p = EaseValue(ease_, elapsed_ / duration_) * duration_;
  float swing = std::sin(2 * std::numbers::pi_v<float> * static_cast<float>(vibrato_) * p);
  if (Transform* t = transform()) t->SetLocalPosition(origin_ + strength_ * swing);
}

}  // namespace shell
