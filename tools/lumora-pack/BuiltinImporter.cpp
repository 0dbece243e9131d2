#include "tools/lumora-pack/BuiltinImporter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/assets/Texture.h"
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
        nlohmann::json parsed = nlohmann::json::parse(b.begin(), b.end());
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

}  // namespace shell::pack
