#pragma once
// The Lua API reference: annotation stubs a Lua language server reads, generated from the
// bindings' metadata (one file per class or enumeration, plus the math value types).
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace shell::lua {

// File name -> content, for every declared binding.
std::map<std::string, std::string> GenerateApiDocs();

// Writes the stubs into `dir` (removing stale ones), or with `check` only compares.
// Reports each differing file on `report`; returns the number of differences.
int WriteApiDocs(const std::filesystem::path& dir, bool check, std::ostream& report);

}  // namespace shell::lua
