#pragma once
// The per-kind asset registry: loaded assets by logical path with their own reference
// counts, each entry retaining the bundle it came from. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/Object.h"

namespace shell {

// A registry entry as the bundle records see it.
class ISAsset {
 public:
  virtual ~ISAsset() = default;
  // Removes the entry's path from its registry, unloading the asset (templates excepted).
  virtual void Del() = 0;
};

template <class T>
class SAsset final : public ISAsset {
 public:
  std::string RelPath;
  Ref<T> Object;
  int32_t RefCount = 0;
  std::string BundlePath;
  int64_t UsedAt = 0;
  void Del() override;
};

template <class T>
struct SAssetDict {
  std::map<std::string, std::shared_ptr<SAsset<T>>, std::less<>> Loaded;
  std::map<uint64_t, std::string> index;  // asset object (by handle) -> logical path
};

// Instantiated for the asset kinds of the registry (ResMgr_assets.cpp).
class LoadedSAssets {
 public:
  template <class T>
  static SAssetDict<T>& Dict();
  // Stores a new entry (replacing any under relPath) with count 1 and retains its bundle
  // (bundlePath, or relPath when it is empty).
  template <class T>
  static void Add(const std::string& relPath, T* obj, const std::string& bundlePath);
  // With an entry: count +1, use time now, bundle retained; returns its (maybe destroyed)
  // object. Without one: null.
  template <class T>
  static T* Get(std::string_view relPath);
  template <class T>
  static bool Contains(std::string_view relPath);
  // Removes the entry, unloading its asset unless it is an object template.
  template <class T>
  static void Del(std::string_view relPath);
  // Count -1 (removing the entry at 0) and one bundle release; false when there is no
  // entry or its count is already 0.
  template <class T>
  static bool Release(T* obj);
  template <class T>
  static bool Release(std::string_view relPath);
  // Removes the entry without unloading its asset, releasing the bundle once; the asset
  // or null.
  template <class T>
  static T* UnloadAsset(std::string_view relPath);
  // Forgets every entry without unloading anything.
  template <class T>
  static void Clean();
  // The registry entry of an asset object, of whatever kind; null when it is not registered.
  static std::shared_ptr<ISAsset> EntryOf(const Object* asset);

  static uint64_t Key(ObjectHandle h) { return uint64_t(h.index) << 32 | h.generation; }
};

}  // namespace shell
