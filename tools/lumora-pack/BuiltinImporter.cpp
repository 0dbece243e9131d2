#include "tools/lumora-pack/BuiltinImporter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/assets/Texture.h"
#include "platform/base/BoundedJson.h"
#include "platform/ui/UiPackage.h"
#include "tools/lumora-pack/PackError.h"

namespace shell::pack {
namespace fs = std::filesystem;

namespace {
std::vector<uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw PackError(p.string() + ": cannot be read");
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void CheckUiPackage(const fs::path& dir, const std::map<std::string, std::vector<uint8_t>>& files,
                    const std::string& prefix) {
  const std::string folder = prefix.substr(3, prefix.size() - 4);  // "ui/<folder>/"
  auto it = files.find(prefix + "package.json");
  const std::string where = (dir / "package.json").string();
  std::string text(it->second.begin(), it->second.end());
  UiPackage* pkg = nullptr;
  try {
    pkg = UiPackage::AddPackage(text, [&](const std::string& file) -> std::optional<std::vector<uint8_t>> {
      auto f = files.find(prefix + file);
      if (f == files.end()) return std::nullopt;
      return f->second;
    });
  } catch (const std::exception& e) {
    throw PackError(where + ": " + e.what());
  }
  std::string error;
  if (pkg->name() != folder) error = "package name '" + pkg->name() + "' differs from its folder '" + folder + "'";
  for (auto& item : pkg->items()) {
    if (!error.empty()) break;
    if (item.type != UiItemType::Image) continue;
    if (item.file.find("..") != std::string::npos || item.file.starts_with("/"))
      error = "picture '" + item.file + "' of item " + item.name + " leaves the package folder";
    else if (!files.count(prefix + item.file))
      error = "picture '" + item.file + "' of item " + item.name + " is missing";
    else if (!pkg->GetTexture(item))
      error = "picture '" + item.file + "' of item " + item.name + " is not a PNG or JPEG image";
  }
  // Build every component once, so bad children and nesting show here and not on a phone.
  for (auto& item : pkg->items()) {
    if (!error.empty() || item.type != UiItemType::Component) continue;
    try {
      if (UiObject* o = pkg->CreateItemObject(item)) o->Dispose();
    } catch (const std::exception& e) {
      error = std::string("item ") + item.name + ": " + e.what();
    }
  }
  UiPackage::RemovePackage(pkg->id());
  if (!error.empty()) throw PackError(where + ": " + error);
}
}  // namespace

size_t ImportBuiltins(const fs::path& source, std::map<std::string, std::vector<uint8_t>>& app) {
  fs::path root = source / "builtin";
  if (!fs::is_directory(root)) return 0;
  std::map<std::string, std::vector<uint8_t>> files;  // path below builtin/ -> bytes
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.starts_with(".")) continue;
    std::string rel = fs::relative(e.path(), root).generic_string();
    files[rel] = Read(e.path());
    if (rel.ends_with(".json")) {
      const auto& b = files[rel];
      try {
        nlohmann::json parsed = BoundedJson::Parse(b.begin(), b.end());
        (void)parsed;
      } catch (const nlohmann::json::exception& ex) {
        throw PackError(e.path().string() + ": not valid JSON: " + ex.what());
      }
    }
  }
  for (auto& [rel, _] : files) {
    if (!rel.starts_with("ui/") || !rel.ends_with("/package.json")) continue;
    std::string prefix = rel.substr(0, rel.size() - std::string("package.json").size());
    if (std::count(prefix.begin(), prefix.end(), '/') != 2)
      throw PackError((root / rel).string() + ": a UI package lies in builtin/ui/<name>/package.json");
    CheckUiPackage(root / prefix, files, prefix);
  }
  for (auto& [rel, bytes] : files) app["builtin/" + rel] = std::move(bytes);
  return files.size();
}

std::map<std::string, std::map<std::string, std::vector<uint8_t>>> ImportUiPackages(const fs::path& source) {
  std::map<std::string, std::map<std::string, std::vector<uint8_t>>> bundles;
  fs::path root = source / "ui";
  if (!fs::is_directory(root)) return bundles;
  std::vector<fs::path> dirs;
  for (auto& e : fs::directory_iterator(root))
    if (e.is_directory()) dirs.push_back(e.path());
  std::sort(dirs.begin(), dirs.end());
  for (auto& dir : dirs) {
    std::string name = dir.filename().string();
    if (!fs::is_regular_file(dir / "package.json")) throw PackError(dir.string() + ": a UI package folder needs package.json");
    std::map<std::string, std::vector<uint8_t>> files;  // "ui/<name>/<file>" -> bytes
    for (auto& e : fs::directory_iterator(dir)) {
      std::string file = e.path().filename().string();
      if (!e.is_regular_file() || file.starts_with(".")) continue;
      files["ui/" + name + "/" + file] = Read(e.path());
    }
    CheckUiPackage(dir, files, "ui/" + name + "/");
    std::string bundle = "ui/" + name;
    std::transform(bundle.begin(), bundle.end(), bundle.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (bundles.count(bundle)) throw PackError(dir.string() + ": UI package bundle '" + bundle + "' is used twice");
    auto& assets = bundles[bundle];
    for (auto& [path, bytes] : files) assets[path.substr(name.size() + 4)] = std::move(bytes);
  }
  return bundles;
}

}  // namespace shell::pack
