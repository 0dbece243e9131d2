#pragma once
// Assets: engine objects loaded from bundles (or made in code) that live outside the scene,
// and the asset store that owns the ones handed to it. Everyone else names an asset by
// Ref<T>, which reads as null once the asset is unloaded. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/Object.h"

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
  Timeline = 13,
};

const char* AssetKindName(AssetKind kind);
// True for the codes above.
bool IsKnownAssetKind(uint8_t code);

// Base of the asset classes defined with the bundle format (text assets, templates, ...).
class Asset : public Object {
 public:
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  virtual AssetKind kind() const = 0;

 protected:
  Asset() = default;

 private:
  std::string name_;
};

// The kind of an asset class: T::kKind, or a specialisation for engine classes.
template <class T>
struct AssetKindOf {
  static constexpr AssetKind value = T::kKind;
};
class Texture2D;
class Sprite;
class Material;
template <>
struct AssetKindOf<Texture2D> {
  static constexpr AssetKind value = AssetKind::Texture;
};
template <>
struct AssetKindOf<Sprite> {
  static constexpr AssetKind value = AssetKind::Sprite;
};
template <>
struct AssetKindOf<Material> {
  static constexpr AssetKind value = AssetKind::Material;
};

// Owner of loaded assets (any engine object handed to it).
class AssetStore {
 public:
  // Takes ownership of `asset`; returns it.
  template <class T>
  static T* Adopt(std::unique_ptr<T> asset, bool fromBundle = false) {
    T* raw = asset.get();
    AdoptObject(std::unique_ptr<Object>(asset.release()), fromBundle);
    return raw;
  }
  static bool Holds(const Object* asset);
  // Unloads an asset from memory at once; handles to it read as null afterwards. Null or an
  // object the store does not hold is ignored.
  static void Unload(Object* asset);
  // Unloads every asset that was loaded from a bundle since closed (keeping its assets)
  // and that nothing marks as in use. Assets made in code are left alone. Returns the count.
  static size_t UnloadUnusedAssets();
  // Number of assets held (for tests and leak checks).
  static size_t LoadedCount();

  // In-use marks: an asset with marks survives UnloadUnusedAssets.
  static void AddUse(Object* asset);
  static void RemoveUse(Object* asset);
  static int Uses(const Object* asset);
  // `user` keeps a use mark on `used` until `user` is unloaded (a sprite on its texture).
  static void MarkUses(Object* user, Object* used);

  // Whether an open bundle holds the asset (set and cleared by the bundle).
  static void SetHeldByBundle(Object* asset, bool held);

 private:
  static void AdoptObject(std::unique_ptr<Object> asset, bool fromBundle);
};

// An owning in-use mark on an asset: keeps it through UnloadUnusedAssets, and reads as null
// once the asset is unloaded explicitly.
template <class T>
class AssetUse {
 public:
  AssetUse() = default;
  explicit AssetUse(T* asset) : ref_(asset) { AssetStore::AddUse(asset); }
  AssetUse(const AssetUse& o) : AssetUse(o.Get()) {}
  AssetUse& operator=(const AssetUse& o) {
    if (this != &o) {
      AssetUse tmp(o);
      std::swap(ref_, tmp.ref_);
    }
    return *this;
  }
  ~AssetUse() { AssetStore::RemoveUse(ref_.Get()); }
  T* Get() const { return ref_.Get(); }
  T* operator->() const { return ref_.Get(); }
  explicit operator bool() const { return ref_.Get() != nullptr; }

 private:
  Ref<T> ref_;
};

}  // namespace shell
