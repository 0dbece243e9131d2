#include "platform/scene/Tweens.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/CallOut.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "platform/scene/Transform.h"

namespace shell {
namespace {

struct Running {
  uint64_t id;
  Ref<Transform> target;
  Tweens::Property property;
  Vector3 from, to;
  double duration, elapsed = 0;
  Tweens::Ease ease;
  std::function<void()> onComplete;
};

struct State {
  std::vector<Running> tweens;
  uint64_t lastId = 0;
  Engine* hooked = nullptr;
};
State& S() {
  static auto* s = new State();  // tweens may end at exit
  return *s;
}

// Destroyed with the engine's hook, so a new engine gets a hook of its own.
struct HookToken {
  ~HookToken() { S().hooked = nullptr; }
};

void EnsureHook() {
  Engine* engine = Engine::Current();
  if (!engine || engine == S().hooked) return;
  S().hooked = engine;
  auto token = std::make_shared<HookToken>();
  engine->AddFrameHook(Engine::HookPhase::PostUpdate, [token, engine] {
    if (!S().tweens.empty()) Tweens::Step(engine->deltaTime());
  });
}

Vector3 Value(const Transform& t, Tweens::Property p) {
  switch (p) {
    case Tweens::Property::Position: return t.position();
    case Tweens::Property::LocalScale: return t.localScale();
    case Tweens::Property::EulerAngles: return t.eulerAngles();
  }
  return {};
}

void Apply(Transform& t, Tweens::Property p, Vector3 v) {
  switch (p) {
    case Tweens::Property::Position: t.SetPosition(v); break;
    case Tweens::Property::LocalScale: t.SetLocalScale(v); break;
    case Tweens::Property::EulerAngles: t.SetEulerAngles(v); break;
  }
}

}  // namespace

Tweens::Id Tweens::To(Transform* target, Property property, Vector3 to, double duration, Ease ease,
                      std::function<void()> onComplete) {
  if (!target) throw std::invalid_argument("Tweens.To needs a transform");
  State& s = S();
  std::erase_if(s.tweens, [&](const Running& r) { return r.target.Get() == target && r.property == property; });
  const uint64_t id = ++s.lastId;
  s.tweens.push_back({id, Ref<Transform>(target), property, Value(*target, property), to,
                      std::isfinite(duration) ? duration : 0, 0, ease, std::move(onComplete)});
  EnsureHook();
  return Id{id};
}

void Tweens::Kill(Id id) {
  std::erase_if(S().tweens, [&](const Running& r) { return r.id == id.value; });
}

void Tweens::Clear() { S().tweens.clear(); }

size_t Tweens::ActiveCount() { return S().tweens.size(); }

bool Tweens::IsActive(Id id) {
  const auto& t = S().tweens;
  return std::any_of(t.begin(), t.end(), [&](const Running& r) { return r.id == id.value; });
}

void Tweens::Step(double dt) {
  State& s = S();
  // Completions run after the step: they may start, kill or clear tweens.
  std::vector<std::function<void()>> completed;
  for (auto it = s.tweens.begin(); it != s.tweens.end();) {
    Transform* t = it->target.Get();
    if (!t) {
      it = s.tweens.erase(it);
      continue;
    }
    it->elapsed += std::max(0.0, dt);
    const double f = it->duration <= 0 ? 1.0 : std::min(1.0, it->elapsed / it->duration);
    const double e = it->ease == Ease::Linear ? f : f * f * (3 - 2 * f);
    const auto k = static_cast<float>(e);
    Apply(*t, it->property, f >= 1.0 ? it->to : it->from + (it->to - it->from) * k);
    if (f >= 1.0) {
      if (it->onComplete) completed.push_back(std::move(it->onComplete));
      it = s.tweens.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& done : completed) (void)CallOut(NoOwner{}, "tween completion", std::move(done));
}

}  // namespace shell
