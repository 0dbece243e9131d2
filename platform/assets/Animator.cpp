#include "platform/assets/Animator.h"

#include "platform/scene/Time.h"

namespace shell {

void Animator::SetController(AnimatorController* controller) {
  controller_ = controller;
  time_ = 0;
  current_ = -1;
  if (controller && controller->defaultState >= 0 && size_t(controller->defaultState) < controller->states.size())
    current_ = controller->defaultState;
}

void Animator::AddClip(AnimationClip* clip) {
  if (clip) clips_.emplace_back(clip);
}

const AnimatorController::State* Animator::Find(int layer, std::string_view name) const {
  AnimatorController* c = controller();
  if (!c || layer != 0) return nullptr;
  for (const auto& s : c->states)
    if (s.name == name) return &s;
  return nullptr;
}

bool Animator::HasState(int layer, std::string_view stateName) const { return Find(layer, stateName) != nullptr; }

bool Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  const AnimatorController::State* s = Find(layer, stateName);
  if (!s) return false;
  current_ = int(s - controller()->states.data());
  time_ = normalizedTime;
  return true;
}

std::string Animator::currentStateName(int layer) const {
  AnimatorController* c = controller();
  if (!c || layer != 0 || current_ < 0 || size_t(current_) >= c->states.size()) return {};
  return c->states[current_].name;
}

float Animator::normalizedTime(int layer) const { return currentStateName(layer).empty() ? 0 : time_; }

void Animator::Update() {
  AnimatorController* c = controller();
  if (!c || current_ < 0 || size_t(current_) >= c->states.size()) return;
  const auto& state = c->states[current_];
  for (const auto& ref : clips_)
    if (AnimationClip* clip = ref.Get(); clip && clip->name() == state.motion && clip->length > 0) {
      time_ += Time::deltaTime() * speed_ * state.speed / clip->length;
      return;
    }
}

std::unique_ptr<Component> Animator::CloneComponent() const {
  auto a = std::make_unique<Animator>();
  a->controller_ = controller_;
  a->clips_ = clips_;
  a->current_ = current_;
  a->time_ = time_;
  a->speed_ = speed_;
  return a;
}

}  // namespace shell
