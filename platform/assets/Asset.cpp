#include "platform/assets/Asset.h"

#include <unordered_map>
#include <vector>

namespace shell {
namespace {
struct Held {
  std::unique_ptr<Object> object;
  bool fromBundle = false;
  bool heldByBundle = false;
  int uses = 0;
  std::vector<ObjectHandle> using_;  // assets this one keeps a use mark on
};
std::unordered_map<const Object*, Held>& Store() {
  static auto* store = new std::unordered_map<const Object*, Held>();  // outlives static users
  return *store;
}
Held* Find(const Object* o) {
  auto it = Store().find(o);
  return it == Store().end() ? nullptr : &it->second;
}
}  // namespace

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Text: return "TextAsset";
    case AssetKind::Texture: return "Texture2D";
    case AssetKind::Sprite: return "Sprite";
    case AssetKind::SpriteAtlas: return "SpriteAtlas";
    case AssetKind::ObjectTemplate: return "ObjectTemplate";
    case AssetKind::Material: return "Material";
    case AssetKind::Mesh: return "Mesh";
    case AssetKind::AudioClip: return "AudioClip";
    case AssetKind::AnimationClip: return "AnimationClip";
    case AssetKind::AnimatorController: return "AnimatorController";
    case AssetKind::SkeletonData: return "SkeletonData";
    case AssetKind::BuildManifest: return "AssetBundleManifest";
    case AssetKind::Timeline: return "TimelineAsset";
  }
  return "Unknown";
}

bool IsKnownAssetKind(uint8_t code) { return code >= 1 && code <= 13; }

void AssetStore::AdoptObject(std::unique_ptr<Object> asset, bool fromBundle) {
  if (!asset) return;
  const Object* key = asset.get();
  Held& h = Store()[key];
  h.object = std::move(asset);
  h.fromBundle = fromBundle;
}

bool AssetStore::Holds(const Object* asset) { return asset && Find(asset); }

void AssetStore::Unload(Object* asset) {
  if (!asset) return;
  auto it = Store().find(asset);
  if (it == Store().end()) return;
  Held doomed = std::move(it->second);
  Store().erase(it);
  for (ObjectHandle h : doomed.using_) RemoveUse(Object::Resolve(h));
  doomed.object.reset();
}

size_t AssetStore::UnloadUnusedAssets() {
  // Unloading one asset can free another (a sprite's mark on its texture): repeat until stable.
  size_t total = 0;
  for (;;) {
    std::vector<Object*> doomed;
    for (auto& [key, h] : Store())
      if (h.fromBundle && !h.heldByBundle && h.uses == 0) doomed.push_back(h.object.get());
    if (doomed.empty()) return total;
    for (Object* o : doomed) Unload(o);
    total += doomed.size();
  }
}

size_t AssetStore::LoadedCount() { return Store().size(); }

void AssetStore::AddUse(Object* asset) {
  if (Held* h = Find(asset)) ++h->uses;
}
void AssetStore::RemoveUse(Object* asset) {
  if (Held* h = Find(asset); h && h->uses > 0) --h->uses;
}
int AssetStore::Uses(const Object* asset) {
  Held* h = Find(asset);
  return h ? h->uses : 0;
}
void AssetStore::MarkUses(Object* user, Object* used) {
  Held* u = Find(user);
  if (!u || !used || !Find(used)) return;
  u->using_.push_back(used->Handle());
  AddUse(used);
}
void AssetStore::SetHeldByBundle(Object* asset, bool held) {
  if (Held* h = Find(asset)) h->heldByBundle = held;
}

}  // namespace shell
