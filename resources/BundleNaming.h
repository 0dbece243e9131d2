#pragma once
// The mapping from a logical asset path to the bundle holding it and to the asset's name
// inside that bundle, by a list of pack rules. The client (through ResMgr) and the content
// packer use this same code, so both always agree. Stateless; any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/BundleDataSetting.h"

namespace shell {

class BundleNaming {
 public:
  // Paths starting with one of these keep their full lower-cased name (extension included).
  static const std::vector<std::string> ExcludeBuild;
  // Carried for the resource build only.
  static const std::vector<std::string> ExcludeOffset;
  static const std::vector<std::string> EncodeMd5;

  // Orders configured rules for matching: more "/"-separated segments of Dir (as written)
  // first; rules of equal depth keep their configured order.
  static void SortByDepth(std::vector<BundleDataSetting>& rules);
  // Run-time copies: Dir lower-cased and stripped of leading "/", other fields copied.
  static std::vector<BundleDataSetting> RunTimeRules(std::span<const BundleDataSetting> configured);
  // The first rule (of run-time rules in matching order) whose Dir is empty or a character
  // prefix of the lower-cased `relPath`; the default rule when none matches.
  static const BundleDataSetting& ChooseRule(std::string_view relPath, std::span<const BundleDataSetting> rules);
  // The bundle name of a logical path; "" when the path is not packed.
  static std::string GetBundleName(std::string_view path, std::span<const BundleDataSetting> rules);
  // Lower-case hexadecimal MD5 (32 characters) of the name's bytes. Throws
  // std::runtime_error when the crypto library cannot compute it.
  static std::string TransBundleName(std::string_view bundleName);
  // Whether `path` starts with any entry of `list` (case-sensitive).
  static bool IsExcludePath(std::span<const std::string> list, std::string_view path);
  // The file name of `path` without directory and extension, in lower case.
  static std::string GetAssetName(std::string_view path);
  // Length of the filler prefix of a bundle file: the UTF-16 codes of the name's first and
  // last characters plus `fillerBaseLength` (0 codes for an empty name). `name` is UTF-8.
  static int64_t FillerLength(std::string_view bundleName, int32_t fillerBaseLength);
};

}  // namespace shell
