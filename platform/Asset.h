#pragma once
// Assets: engine objects loaded from bundles (or made in code) that live outside the scene.
// The asset store owns every asset; everyone else names one by Ref<T>, which reads as null
// once the asset is unloaded. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Object.h"

namespace shell {

// Kind codes as stored in bundle tables (docs/BUNDLE_FORMAT.md). Never renumber.
enum class AssetKind : uint8_t {
  Text = 1,
  Texture = 2,
  Sprite = 3,
  SpriteAtlas = 4,
  ObjectTemplate = 5,
  Material = 6,
  Mesh = 7,
  AudioClip = 8,
  AnimationClip = 9,
  AnimatorController = 10,
  SkeletonData = 11,
  BuildManifest = 12,
};

const char* AssetKindName(AssetKind kind);
// True for the codes above.
bool IsKnownAssetKind(uint8_t code);

class Asset : public Object {
 public:
  ~Asset() override;
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  virtual AssetKind kind() const = 0;

  // Hands a new asset to the store, which owns it from then on; returns it.
  template <class T>
  static T* Adopt(std::unique_ptr<T> asset) {
    T* raw = asset.get();
    AdoptAsset(std::unique_ptr<Asset>(asset.release()));
    return raw;
  }
  // Unloads an asset from memory at once; handles to it read as null afterwards.
  // Null or an asset not held by the store is ignored.
  static void Unload(Asset* asset);
  // Unloads every asset that was loaded from a bundle since closed (keeping its assets)
  // and that nothing marks as in use. Assets made in code are left alone. Returns the count.
  static size_t UnloadUnusedAssets();
  // Number of assets in the store (for tests and leak checks).
  static size_t LoadedCount();

  // In-use marks taken by holders that need the asset to survive UnloadUnusedAssets
  // (an instantiated scene object using a material, a sprite using its texture).
  void AddUse() { ++uses_; }
  void RemoveUse() { if (uses_ > 0) --uses_; }
  int uses() const { return uses_; }

  // Set by the bundle the asset was loaded from while that bundle is open.
  bool heldByBundle() const { return heldByBundle_; }

 protected:
  Asset() = default;
  explicit Asset(std::string name) : name_(std::move(name)) {}

 private:
  friend class AssetBundle;
  static void AdoptAsset(std::unique_ptr<Asset> asset);
  std::string name_;
  int uses_ = 0;
  bool heldByBundle_ = false;
  bool fromBundle_ = false;
};

// An owning in-use mark on an asset: keeps it through UnloadUnusedAssets, and reads as null
// once the asset is unloaded explicitly.
template <class T>
class AssetUse {
 public:
  AssetUse() = default;
  explicit AssetUse(T* asset) : ref_(asset) { if (asset) asset->AddUse(); }
  AssetUse(const AssetUse& o) : AssetUse(o.Get()) {}
  AssetUse& operator=(const AssetUse& o) {
    if (this != &o) { AssetUse tmp(o); std::swap(ref_, tmp.ref_); }
    return *this;
  }
  ~AssetUse() { if (T* a = ref_.Get()) a->RemoveUse(); }
  T* Get() const { return ref_.Get(); }
  T* operator->() const { return ref_.Get(); }
  explicit operator bool() const { return ref_.Get() != nullptr; }

 private:
  Ref<T> ref_;
};

}  // namespace shell
