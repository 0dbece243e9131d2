#include "platform/assets/Animation.h"

#include "platform/scene/Time.h"

namespace shell {

void Animation::SetClip(AnimationClip* clip) {
  clip_ = clip;
  if (clip && !GetState(clip->name())) AddClip(clip);
}

void Animation::AddClip(AnimationClip* clip, std::string name) {
  if (!clip) return;
  if (name.empty()) name = clip->name();
  if (State* s = GetState(name)) {
    s->clip = clip;
    return;
  }
  states_.push_back({std::move(name), clip});
}

Animation::State* Animation::GetState(std::string_view name) {
  for (State& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

bool Animation::Play() { return clip() && Play(clip()->name()); }

bool Animation::Play(std::string_view name) {
  State* target = GetState(name);
  if (!target || !target->clip) return false;
  for (State& s : states_) s.playing = false;
  target->playing = true;
  target->time = 0;
  return true;
}

void Animation::Stop() {
  for (State& s : states_) s.playing = false;
}

bool Animation::isPlaying() const {
  for (const State& s : states_)
    if (s.playing) return true;
  return false;
}

void Animation::Update() {
  for (State& s : states_) {
    AnimationClip* c = s.clip.Get();
    if (!s.playing || !c) continue;
    s.time += Time::deltaTime() * s.speed;
    if (c->wrapMode == WrapMode::Once && s.time >= c->length) {
      s.time = c->length;
      s.playing = false;
    }
  }
}

std::unique_ptr<Component> Animation::CloneComponent() const {
  auto a = std::make_unique<Animation>();
  a->clip_ = clip_;
  a->states_ = states_;
  return a;
}

}  // namespace shell
