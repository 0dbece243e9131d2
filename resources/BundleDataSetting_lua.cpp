#include "platform/lua/Lua.h"
#include "resources/BundleDataSetting.h"

namespace shell {

LUMORA_LUA_BINDING(BundleDataSetting) {
  lua::Enum<BundlePackStrategy>("BundlePackStrategy")
      .Value("LastDir", BundlePackStrategy::LastDir)
      .Value("SubDirOrFile", BundlePackStrategy::SubDirOrFile)
      .Value("SingleFile", BundlePackStrategy::SingleFile)
      .Value("OneBundle", BundlePackStrategy::OneBundle)
      .Value("ByRegex", BundlePackStrategy::ByRegex)
      .Value("None", BundlePackStrategy::None);
  lua::Enum<AssetAddressingStrategy>("AssetAddressingStrategy")
      .Value("LowerAssetNameNoExt", AssetAddressingStrategy::LowerAssetNameNoExt);
  lua::Enum<BundleCompression>("BundleCompression", "Compression of a packed bundle (build time only)")
      .Value("None", BundleCompression::None)
      .Value("Lzma", BundleCompression::Lzma)
      .Value("Lz4", BundleCompression::Lz4)
      .Value("Lz4HC", BundleCompression::Lz4HC);
  lua::Class<BundleDataSetting>("BundleDataSetting", "A pack rule: how paths under a directory map to bundles")
      .Field("Dir", &BundleDataSetting::Dir)
      .Field("Ignores", &BundleDataSetting::Ignores, "Build time only; not set from the configuration")
      .Field("Strategy", &BundleDataSetting::Strategy)
      .Field("SingleNameStrip", &BundleDataSetting::SingleNameStrip)
      .Field("UsedMD5Name", &BundleDataSetting::UsedMD5Name)
      .Field("KeepDepth", &BundleDataSetting::KeepDepth)
      .Field("AddressingStrategy", &BundleDataSetting::AddressingStrategy)
      .Field("Compression", &BundleDataSetting::Compression, "Build time only")
      .Field("Priority", &BundleDataSetting::Priority);
}

}  // namespace shell
