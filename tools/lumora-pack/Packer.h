#pragma once
// Builds the in-app area, optionally the zip package and the content-server tree of one
// version from a source folder (docs/BUNDLE_FORMAT.md describes the output). The output
// depends only on the input: building twice gives the same bytes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/lumora-pack/ReleaseSummary.h"

namespace shell::pack {

struct PackOptions {
  std::filesystem::path source;   // the source folder
  std::filesystem::path app;      // in-app area to write (absent, empty, or written by us before)
  std::filesystem::path package;  // zip package to write ("" = none)
  std::filesystem::path server;   // content-server root to add this version to ("" = none)
  std::filesystem::path signKey;  // Ed25519 private key (PEM) signing the server's version list ("" = none)
};

struct PackSummary {
  size_t assetBundles = 0, assets = 0, scriptGroups = 0, modules = 0, files = 0;
  std::string version;
  std::optional<ReleaseSummary> release;  // with a server tree: what this version changes there
};

class Packer {
 public:
  explicit Packer(PackOptions options) : options_(std::move(options)) {}
  // Throws PackError for bad input; nothing is promised about partial output then.
  PackSummary Run();

 private:
  PackOptions options_;
};

}  // namespace shell::pack
