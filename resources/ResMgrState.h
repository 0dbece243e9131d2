#pragma once
// The static state of ResMgr shared by its implementation files (not for other users).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "resources/ResMgr.h"

namespace shell {

struct ResMgrState {
  std::map<std::string, Ref<AssetBundle>> loadedBundles;
  std::map<std::string, RefInfo> bundleRefs;
  std::map<std::string, Ref<AssetBundle>> luaLoadedBundle;
  std::optional<std::vector<BundleDataSetting>> bundleSettings;
  bool configReaderInstalled = false;
  std::function<float()> timerSource;
  std::function<void()> cleanHotUpdateStatus;
  std::function<void(const std::string&, const std::string&, const std::string&)> funnelEvent;
  std::optional<Bytes> pbFile;
  std::map<std::string, std::string, std::less<>> luaAssetNames;  // module file name -> MD5 name

  static ResMgrState& Get();
};

}  // namespace shell
