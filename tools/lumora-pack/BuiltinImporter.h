#pragma once
// The engine's built-in resources of a source folder: every file below "builtin/" goes to
// the in-app area's "builtin/" unchanged, after checks. UI packages ("builtin/ui/<name>/
// package.json") must load as the framework loads them, name the folder's name, and every
// picture they list must decode; JSON files must parse. Throws PackError naming the file.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace shell::pack {

// Adds the built-in files to `app` (relative path -> bytes); returns how many were added.
size_t ImportBuiltins(const std::filesystem::path& source, std::map<std::string, std::vector<uint8_t>>& app);

// UI packages of the content ("ui/<name>/package.json" of the source folder), checked as
// built-in ones are: bundle "ui/<name in lower case>" -> its assets (file name -> bytes:
// "package.json" and every file beside it), each stored as a text asset of that name.
std::map<std::string, std::map<std::string, std::vector<uint8_t>>> ImportUiPackages(const std::filesystem::path& source);

}  // namespace shell::pack
