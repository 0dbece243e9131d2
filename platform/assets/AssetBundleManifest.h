#pragma once
// The build manifest: every bundle of a build with its direct dependencies and all of its
// dependencies (direct and indirect) in loading order. Stored as the asset
// "assetbundlemanifest" in the platform manifest bundle.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"

namespace shell {

class AssetBundleManifest final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::BuildManifest;
  static constexpr const char* kAssetName = "assetbundlemanifest";
  AssetKind kind() const override { return kKind; }

  // Bundle names in name order.
  std::vector<std::string> GetAllAssetBundles() const;
  // Empty for a bundle the manifest does not list.
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

  // Builds a manifest from each bundle's direct dependencies (in the order given). All
  // dependencies are the direct ones walked depth-first, each listed once, without the
  // bundle itself (cycles end there). Throws std::invalid_argument for a dependency that is
  // not itself listed.
  static std::unique_ptr<AssetBundleManifest> FromDirect(const std::map<std::string, std::vector<std::string>>& direct);

  // Payload: u32 n bundles in name order { string name, u32 d { u32 index }, u32 a { u32
  // index } }, indices into that list. Decode throws AssetDataError.
  std::vector<uint8_t> Encode() const;
  static std::unique_ptr<AssetBundleManifest> Decode(const std::string& name, std::span<const uint8_t> payload);

 private:
  struct Info {
    std::vector<uint32_t> direct, all;
  };
  std::vector<std::string> names_;  // sorted
  std::vector<Info> infos_;
  const Info* Lookup(std::string_view bundle) const;
  std::vector<std::string> Names(const std::vector<uint32_t>& idx) const;
};

}  // namespace shell
