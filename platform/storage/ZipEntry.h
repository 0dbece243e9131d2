#pragma once
// Reading one entry of an open zip archive without trusting its declared length: the
// length is checked against a limit and against what its compressed bytes can inflate to
// before anything is allocated, and the bytes are read in chunks, so an entry that lies
// about its length or inflates beyond the limit is refused. Any thread (one per archive).
#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

class ZipEntry {
 public:
  // Most bytes one compressed byte inflates to (deflate's ceiling, with slack).
  static constexpr uint64_t kMaxInflateRatio = 1100;

  // Entry `index` of `archive`, at most `maxBytes` long. nullopt with `why` set when the
  // entry cannot be read, its checksum fails, it is longer than `maxBytes` or its bytes do
  // not match its declared length.
  static std::optional<std::vector<uint8_t>> Read(zip_t* archive, uint64_t index, uint64_t maxBytes,
                                                  std::string* why = nullptr);
};

}  // namespace shell
