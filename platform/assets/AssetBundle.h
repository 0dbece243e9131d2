#pragma once
// Asset bundles: our container of named assets (docs/BUNDLE_FORMAT.md). A bundle opened
// from a file reads its header and table of contents only and keeps the file open; each
// asset is read, checked and decoded when it is first loaded. A malformed or truncated
// bundle is refused with an error log. Bundles are owned by the engine's bundle list
// until Unload; name them by Ref<AssetBundle> across frames. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/scene/Object.h"

namespace shell {

class BundleSource;

class AssetBundle final : public Object {
 public:
  struct Entry {
    std::string name;  // lower-case asset name without extension
    AssetKind kind = AssetKind::Text;
    uint64_t offset = 0;  // from the start of the data area
    uint64_t size = 0;
    uint32_t crc = 0;     // CRC-32 of the payload
  };

  // Opens the bundle stored in `path` from byte `offset` on. `path` is a file path, or a
  // "jar:file://<package>!/<entry>" URL naming an entry of a zip package (stored entries
  // are read in place, compressed ones are inflated into memory) or, for a package that is
  // a directory of packaged assets, the file below it ("assets/a" is <package>/a). Null on
  // failure.
  static AssetBundle* LoadFromFile(const std::string& path, uint64_t offset = 0);
  // Opens a bundle held in memory (the bundle keeps the bytes). Null on failure.
  static AssetBundle* LoadFromMemory(std::vector<uint8_t> bytes, std::string label = "memory");

  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
  // Closes every open bundle, optionally unloading the assets loaded from them.
  static void UnloadAllAssetBundles(bool unloadAllObjects);

  const std::string& label() const { return label_; }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view name) const;
  const Entry* Find(std::string_view name, AssetKind kind) const;

  // Loads the asset of `kind` named `name` (compared in lower case); the same object is
  // returned while it is loaded. The asset store owns it. Null when absent (silently) or
  // undecodable (logged).
  Object* LoadAsset(std::string_view name, AssetKind kind);
  template <class T>
  T* LoadAsset(std::string_view name) {
    return dynamic_cast<T*>(LoadAsset(name, AssetKindOf<T>::value));
  }
  // The checked payload bytes of an entry; nullopt (logged) when unreadable or damaged.
  std::optional<std::vector<uint8_t>> ReadPayload(const Entry& entry);

  // Closes the bundle and destroys this object; with `unloadAllLoadedObjects` the assets
  // loaded from it are unloaded too, otherwise they stay usable.
  void Unload(bool unloadAllLoadedObjects);

  // A decoded asset and the assets it keeps in use (a sprite's texture).
  struct Decoded {
    std::unique_ptr<Object> object;
    std::vector<Object*> uses;
  };
  // Decodes a payload of one asset kind (throws AssetDataError when malformed); `bundle`
  // gives access to sibling assets.
  using Decoder = std::function<Decoded(AssetBundle& bundle, const Entry& entry, std::span<const uint8_t> payload)>;
  // Installs the decoder of a kind (replacing the built-in one, if any).
  static void SetDecoder(AssetKind kind, Decoder decoder);

  // Finds an asset of another bundle for a cross-bundle reference (installed by the bundle
  // manager, which knows bundles by name); null when there is none.
  using ReferenceResolver = std::function<Object*(const std::string& bundle, const std::string& name, AssetKind kind)>;
  static void SetReferenceResolver(ReferenceResolver resolver);
  // An asset named by a reference: this bundle's own when `bundle` is empty.
  Object* ResolveReference(const std::string& bundle, const std::string& name, AssetKind kind);

  ~AssetBundle() override;

 private:
  AssetBundle(std::unique_ptr<BundleSource> source, std::string label);
  static AssetBundle* Open(std::unique_ptr<BundleSource> source, std::string label);
  bool ReadTable(std::string& why);

  std::unique_ptr<BundleSource> source_;
  std::string label_;
  std::vector<Entry> entries_;  // sorted by (name, kind)
  uint64_t dataStart_ = 0;
  std::map<std::pair<std::string, AssetKind>, Ref<Object>, std::less<>> loaded_;
};

}  // namespace shell
