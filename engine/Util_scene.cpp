// Util: scene object and particle helpers.
#include <algorithm>

#include "engine/Util.h"
#include "platform/scene/ParticleSystem.h"

namespace shell {
namespace {

void CollectParticleSystems(SceneObject* obj, std::vector<ParticleSystem*>& out) {
  if (!obj->activeInHierarchy()) return;
  for (ParticleSystem* ps : obj->GetComponents<ParticleSystem>()) out.push_back(ps);
  for (size_t i = 0; i < obj->childCount(); ++i) CollectParticleSystems(obj->GetChild(i), out);
}

}  // namespace

SceneObject* Util::Child(SceneObject* go, std::string_view subnode) { return go ? go->Find(subnode) : nullptr; }

Transform* Util::Child(Transform* go, std::string_view subnode) { return go ? go->Find(subnode) : nullptr; }

SceneObject* Util::Peer(SceneObject* go, std::string_view subnode) {
  return go && go->parent() ? go->parent()->Find(subnode) : nullptr;
}

Transform* Util::Peer(Transform* go, std::string_view subnode) {
  return go && go->parent() ? go->parent()->Find(subnode) : nullptr;
}

void Util::ClearChild(SceneObject* go) {
  if (!go) return;
  for (size_t i = go->childCount(); i > 0; --i) SceneObject::Destroy(go->GetChild(i - 1));
}

float Util::ParticleSystemLength(Transform* transform) {
  if (!transform || !transform->sceneObject()) return 0.0f;
  std::vector<ParticleSystem*> systems;
  CollectParticleSystems(transform->sceneObject(), systems);
  float maxLength = 0.0f;
  for (ParticleSystem* ps : systems) {
    if (!ps->emission.enabled) continue;
    if (ps->main.loop) return -1.0f;
    float length = ps->emission.rateOverTimeMultiplier <= 0.0f
                       ? ps->main.startDelay + ps->main.startLifetime
                       : ps->main.startDelay + std::max(ps->main.duration, ps->main.startLifetime);
    maxLength = std::max(maxLength, length);
  }
  return maxLength;
}

}  // namespace shell
