#pragma once
// The pack configuration of the configuration bundle: the pack rules (text asset "bundle",
// a JSON array) and the script file map (text asset "filetobundle", a JSON object), each
// read once on first use and cached until Reset. Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/BundleDataSetting.h"

namespace shell {

class BundleDataConfig {
 public:
  // Text of a configuration asset by name ("bundle", "filetobundle"), or nullopt when the
  // configuration bundle or the asset is missing. ResMgr installs the configuration-bundle
  // reader; without one nothing is found.
  using Reader = std::function<std::optional<std::string>(std::string_view assetName)>;
  static void SetReader(Reader reader);

  // The configured rules in matching order. Throws std::runtime_error when "bundle" is
  // missing or invalid.
  static const std::vector<BundleDataSetting>& Packs();
  // Lua module file name (lower case, ".lua") -> path in the script build. Throws
  // std::runtime_error when "filetobundle" is missing or invalid.
  static const std::map<std::string, std::string, std::less<>>& LuaFileMap();
  // Drops both caches; the next use reads the configuration again.
  static void Reset();

  // Parsers of the two texts (also used by the content packer). Throw std::runtime_error
  // naming the problem. ParsePacks returns the rules sorted for matching.
  static std::vector<BundleDataSetting> ParsePacks(std::string_view json);
  static std::map<std::string, std::string, std::less<>> ParseLuaFileMap(std::string_view json);
};

}  // namespace shell
