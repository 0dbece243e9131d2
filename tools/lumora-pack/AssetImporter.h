#pragma once
// Turns one source file of the assets folder into the bundle assets it yields, by its
// extension (see the packer's usage text). Asset references inside templates and materials
// name other source files by logical path and are resolved through `Resolver`.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace shell::pack {

struct ImportedAsset {
  std::string name;
  AssetKind kind;
  std::vector<uint8_t> payload;
};

// Where a referenced asset lives: its bundle and name. Throws PackError when the logical
// path names no source file.
struct ResolvedReference {
  std::string bundle;
  std::string name;
  AssetKind kind;
};
using Resolver = std::function<ResolvedReference(const std::string& logicalPath, const std::string& kindHint)>;

class AssetImporter {
 public:
  // Whether files with this (lower-case, dotted) extension are imported.
  static bool Supports(const std::string& extension);
  // The kind a reference to a file of this extension means by default.
  static AssetKind MainKind(const std::string& extension);

  // Imports `file` (logical path `logicalPath`, asset name `name`); atlas sprite images are
  // named relative to `sourceRoot`. Bundles named by the references it resolves are added
  // to `referencedBundles`. Throws PackError for bad input.
  static std::vector<ImportedAsset> Import(const std::filesystem::path& sourceRoot, const std::filesystem::path& file,
                                           const std::string& logicalPath, const std::string& name,
                                           const Resolver& resolve, std::set<std::string>& referencedBundles);
};

}  // namespace shell::pack
