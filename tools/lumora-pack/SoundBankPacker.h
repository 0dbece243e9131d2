#pragma once
// Sound banks of the source folder: soundbanks/<name>.json (and soundbanks/dynamicres/
// <name>.json) with the sounds they name beside them, packed into bank files at
// soundbanks/<name>.bank (dynamicres/soundbanks/<name>.bank) below the bundles folder.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace shell::pack {

// Bank file paths relative to the bundles folder -> packed bytes. Throws PackError.
std::map<std::string, std::vector<uint8_t>> PackSoundBanks(const std::filesystem::path& source);

}  // namespace shell::pack
