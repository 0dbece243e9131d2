#include "ui/UiBundlePackages.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/TextAsset.h"
#include "platform/ui/UiPackage.h"
#include "resources/ResMgr.h"

namespace shell {
namespace {
std::set<std::string>& FromBundles() {
  static std::set<std::string> names;
  return names;
}
std::string BundleOf(const std::string& name) {
  std::string b = "ui/" + name;
  std::transform(b.begin(), b.end(), b.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return b;
}
}  // namespace

std::string UiBundlePackages::AddPackage(const std::string& name) {
  if (UiPackage* p = UiPackage::GetByName(name)) return p->id();
  const std::string bundleName = BundleOf(name);
  AssetBundle* bundle = ResMgr::Instance().LoadBundleSync(bundleName, false);
  if (!bundle) throw std::runtime_error("UI package '" + name + "': bundle '" + bundleName + "' cannot be loaded");
  TextAsset* desc = bundle->LoadAsset<TextAsset>("package.json");
  if (!desc) throw std::runtime_error("UI package '" + name + "': bundle '" + bundleName + "' holds no package.json");
  Ref<AssetBundle> ref(bundle);
  UiPackage* pkg = UiPackage::AddPackage(desc->text(), [ref](const std::string& file) -> std::optional<std::vector<uint8_t>> {
    AssetBundle* b = ref.Get();
    TextAsset* t = b ? b->LoadAsset<TextAsset>(file) : nullptr;
    if (!t) return std::nullopt;
    return t->bytes();
  });
  FromBundles().insert(pkg->name());
  return pkg->id();
}

bool UiBundlePackages::RemovePackage(const std::string& name) {
  if (!FromBundles().erase(name)) return false;
  UiPackage::RemovePackage(name);
  ResMgr::UnloadBundle(BundleOf(name));
  return true;
}

}  // namespace shell
