#pragma once
// Reading files named from outside (settings, documents, downloads, script paths): only
// regular files are read, so a directory, FIFO or device named like a file neither blocks
// nor leads to a huge allocation. Any thread.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace shell {

class RegularFile {
 public:
  static constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

  // Whether `path` names a regular file (after following links).
  static bool Is(const std::filesystem::path& path);

  // The whole file, or nullopt with `why` set when it is missing, not a regular file, larger
  // than `maxBytes` or unreadable. Opening never blocks.
  static std::optional<std::vector<uint8_t>> Read(const std::filesystem::path& path, std::string* why = nullptr,
                                                  uint64_t maxBytes = kNoLimit);
};

}  // namespace shell
