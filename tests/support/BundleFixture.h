#pragma once
// In-app bundle content laid out as the content packer writes it: asset bundles with their
// filler prefix, the wrapped manifest bundle, configuration bundle and script bundles.
// Use Files() as the in-app area of a test::Areas.
#include <map>
#include <string>
#include <vector>

#include "platform/assets/AssetBundleBuilder.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/base/Settings.h"
#include "platform/storage/BundleWrap.h"
#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"

namespace shell::test {

class BundleSet {
 public:
  // Installs `fillerBase` as the build setting bundle.filler_base_length.
  explicit BundleSet(int fillerBase = 7) : fillerBase_(fillerBase) {
    Settings::Set("bundle.filler_base_length", std::to_string(fillerBase));
  }
  ~BundleSet() { Settings::Set("bundle.filler_base_length", "0"); }

  void Rules(std::string json) { rules_ = std::move(json); }
  // An asset bundle named `name` depending directly on `deps`.
  void Bundle(const std::string& name, const AssetBundleBuilder& b, std::vector<std::string> deps = {}) {
    bundles_[name] = b.Build();
    deps_[name] = std::move(deps);
  }
  // A script group: module file paths (as under lua/<group>/) to their source.
  void ScriptGroup(const std::string& group, const std::map<std::string, std::string>& modules) {
    auto rules = BundleNaming::RunTimeRules(BundleDataConfig::ParsePacks(rules_));
    std::string bundle = BundleNaming::GetBundleName("ldt/" + group, rules);
    AssetBundleBuilder b;
    for (auto& [path, src] : modules) {
      std::string key = path;
      for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
      fileMap_[key] = group + "/" + path;
      b.Add(BundleNaming::TransBundleName(key), AssetKind::Text, {src.begin(), src.end()});
    }
    scripts_[bundle] = BundleWrap::Escape(b.Build());
  }
  // Bytes of an asset bundle file (with its filler prefix).
  std::string BundleFile(const std::string& name) const {
    std::string file(size_t(BundleNaming::FillerLength(name, fillerBase_)), '\0');
    auto& b = bundles_.at(name);
    file.append(b.begin(), b.end());
    return file;
  }

  std::map<std::string, std::string> Files(bool withManifest = true) const {
    std::map<std::string, std::string> out;
    const std::string dir = "Bundles/Android/";
    for (auto& [name, bytes] : bundles_) out[dir + name] = BundleFile(name);
    if (withManifest) {
      AssetBundleBuilder m;
      m.Add(AssetBundleManifest::kAssetName, AssetKind::BuildManifest, AssetBundleManifest::FromDirect(deps_)->Encode());
      out[dir + "Android"] = Str(BundleWrap::Escape(m.Build()));
    }
    std::string map = "{";
    for (auto& [k, v] : fileMap_) map += (map.size() > 1 ? "," : "") + ("\"" + k + "\":\"" + v + "\"");
    map += "}";
    AssetBundleBuilder confs;
    confs.Add("bundle", AssetKind::Text, {rules_.begin(), rules_.end()});
    confs.Add("filetobundle", AssetKind::Text, {map.begin(), map.end()});
    out[dir + "confs"] = Str(BundleWrap::Escape(confs.Build()));
    for (auto& [name, bytes] : scripts_) out[dir + name] = Str(bytes);
    return out;
  }

  static std::string Str(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

 private:
  int fillerBase_;
  std::string rules_ = "[]";
  std::map<std::string, std::vector<uint8_t>> bundles_;
  std::map<std::string, std::vector<std::string>> deps_;
  std::map<std::string, std::string> fileMap_;
  std::map<std::string, std::vector<uint8_t>> scripts_;
};

}  // namespace shell::test
