#pragma once
// Crash-safe replacement of small state files (version files, version lists): the bytes go
// to a temporary file beside the target, are flushed to the disk and renamed over it, so a
// reader sees the old content or the new one, never a part. Any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shell {

class AtomicFile {
 public:
  // Creates the directory when needed. Returns false (with an error log) when any step
  // fails; the target then keeps its previous content.
  static bool Write(const std::string& path, std::span<const uint8_t> bytes);
  static bool WriteText(const std::string& path, std::string_view text);
  // Writes the gzip of `text`.
  static bool WriteGzip(const std::string& path, std::string_view text);
};

}  // namespace shell
