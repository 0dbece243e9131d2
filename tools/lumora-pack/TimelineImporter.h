#pragma once
// Timelines (.timeline): authored JSON, checked by the timeline loader and stored compact.
#include <filesystem>
#include <string>

#include "tools/lumora-pack/AssetImporter.h"

namespace shell::pack {

// Throws PackError naming `where` when the file is not a well-formed timeline.
ImportedAsset ImportTimeline(const std::filesystem::path& file, const std::string& name, const std::string& where);

}  // namespace shell::pack
