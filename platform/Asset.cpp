#include "platform/Asset.h"

#include <unordered_map>
#include <vector>

namespace shell {
namespace {
struct Store {
  std::unordered_map<const Asset*, std::unique_ptr<Asset>> assets;
};
Store& TheStore() {
  static Store* store = new Store();  // outlives static destructors of users
  return *store;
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
  }
  return "Unknown";
}

bool IsKnownAssetKind(uint8_t code) { return code >= 1 && code <= 12; }

Asset::~Asset() = default;

void Asset::AdoptAsset(std::unique_ptr<Asset> asset) {
  const Asset* key = asset.get();
  TheStore().assets.emplace(key, std::move(asset));
}

void Asset::Unload(Asset* asset) {
  if (!asset) return;
  auto& m = TheStore().assets;
  auto it = m.find(asset);
  if (it == m.end()) return;
  std::unique_ptr<Asset> doomed = std::move(it->second);
  m.erase(it);
}

size_t Asset::UnloadUnusedAssets() {
  // Unloading one asset can free another (a sprite's use of its texture): repeat until stable.
  size_t total = 0;
  for (;;) {
    std::vector<Asset*> doomed;
    for (auto& [key, a] : TheStore().assets)
      if (a->fromBundle_ && !a->heldByBundle_ && a->uses_ == 0) doomed.push_back(a.get());
    if (doomed.empty()) return total;
    for (Asset* a : doomed) Unload(a);
    total += doomed.size();
  }
}

size_t Asset::LoadedCount() { return TheStore().assets.size(); }

}  // namespace shell
