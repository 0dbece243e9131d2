#pragma once
// Build and deployment settings: "key = value" lines ('#' starts a comment), read from the
// in-app area's "shell.settings", then the document area's "shell.settings", then explicit
// overrides (command line). Later sources win. Keys, ids and secrets live here, not in code.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Settings {
 public:
  // Largest settings file read (a file, or a package entry, beyond it is refused).
  static constexpr uint64_t kMaxFileBytes = 1 << 20;

  static void Clear();
  // Merges a settings file; a missing file is not an error. Returns false (logged) for an
  // unreadable file, one that is not a regular file, or one beyond kMaxFileBytes.
  static bool LoadFile(const std::filesystem::path& path);
  static void Set(std::string_view key, std::string_view value);
  static std::optional<std::string> Find(std::string_view key);
  static std::string Get(std::string_view key, std::string_view fallback = {});
  static int GetInt(std::string_view key, int fallback);
  static double GetDouble(std::string_view key, double fallback);
  static bool GetBool(std::string_view key, bool fallback);
  // Parses "key = value" lines into `out`; returns false on a line without '='.
  static bool Parse(std::string_view text, std::map<std::string, std::string, std::less<>>& out);
};

}  // namespace shell
