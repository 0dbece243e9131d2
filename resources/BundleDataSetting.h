#pragma once
// One configured pack rule: how asset paths under a directory map to bundle names.
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace shell {

enum class BundlePackStrategy : int32_t {
  LastDir = 0,
  SubDirOrFile = 1,
  SingleFile = 2,
  OneBundle = 3,
  ByRegex = 4,
  None = 5,
};

enum class AssetAddressingStrategy : int32_t { LowerAssetNameNoExt = 0 };

enum class BundleCompression : int32_t { None = 0, Lzma = 1, Lz4 = 2, Lz4HC = 3 };

struct BundleDataSetting {
  std::string Dir;
  std::vector<std::string> Ignores;  // build-time only
  BundlePackStrategy Strategy = BundlePackStrategy::LastDir;
  std::string SingleNameStrip;
  bool UsedMD5Name = false;
  int32_t KeepDepth = 0;
  AssetAddressingStrategy AddressingStrategy = AssetAddressingStrategy::LowerAssetNameNoExt;
  BundleCompression Compression = BundleCompression::Lz4;
  int32_t Priority = 0;

  // SingleNameStrip compiled once (ECMAScript syntax); null when it is empty.
  std::shared_ptr<const std::regex> stripRegex;

  // The rule used when no configured rule matches.
  static BundleDataSetting Default() {
    BundleDataSetting s;
    s.Strategy = BundlePackStrategy::None;
    return s;
  }
};

}  // namespace shell
