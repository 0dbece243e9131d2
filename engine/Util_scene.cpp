// Util: scene, material, sprite, particle and texture helpers.
#include <algorithm>

#include "engine/Util.h"
#include "platform/ParticleSystem.h"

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

Material* Util::GetNewMat(const Material* mat) { return mat ? new Material(*mat) : nullptr; }

Sprite* Util::SpriteCreate(Texture2D* texture, Rect rect, Vector2 pivot) { return Sprite::Create(texture, rect, pivot); }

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

std::string Util::Tex2Base64(Texture2D* ntex) {
  if (!ntex) throw std::invalid_argument("Tex2Base64: texture is null");
  RenderTexture* rt = RenderTexture::GetTemporary(150, 150);
  Graphics::Blit(*ntex, *rt);
  RenderTexture* previous = RenderTexture::active();
  RenderTexture::SetActive(rt);
  Texture2D shot(150, 150, TextureFormat::RGB24);
  shot.ReadPixels(Rect{0, 0, 150, 150}, 0, 0);
  shot.Apply();
  RenderTexture::SetActive(previous);
  RenderTexture::ReleaseTemporary(rt);
  return ToBase64String(shot.EncodeToPNG());
}

}  // namespace shell
