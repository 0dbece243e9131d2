#include "platform/storage/ZipEntry.h"

#include <algorithm>
#include <memory>

namespace shell {
namespace {

std::optional<std::vector<uint8_t>> Failed(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return std::nullopt;
}

constexpr size_t kChunk = 64 * 1024;

}  // namespace

std::optional<std::vector<uint8_t>> ZipEntry::Read(zip_t* archive, uint64_t index, uint64_t maxBytes,
                                                   std::string* why) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, 0, &st) != 0) return Failed(why, zip_strerror(archive));
  if (!(st.valid & ZIP_STAT_SIZE)) return Failed(why, "entry without a length");
  if (st.size > maxBytes) return Failed(why, "entry of " + std::to_string(st.size) + " bytes, more than " +
                                                 std::to_string(maxBytes));
  if ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size < st.size / kMaxInflateRatio)
    return Failed(why, "entry claims " + std::to_string(st.size) + " bytes from " + std::to_string(st.comp_size) +
                           " compressed");
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive, index, 0), zip_fclose);
  if (!file) return Failed(why, zip_strerror(archive));
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(std::min<uint64_t>(st.size, 4u << 20)));
  for (;;) {
    // One byte beyond the declared length shows an entry longer than it says.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(kChunk, st.size + 1 - bytes.size()));
    const size_t have = bytes.size();
    bytes.resize(have + room);
    zip_int64_t got = zip_fread(file.get(), bytes.data() + have, room);
    if (got < 0) return Failed(why, zip_file_strerror(file.get()));
    bytes.resize(have + static_cast<size_t>(got));
    if (bytes.size() > st.size) return Failed(why, "entry longer than its declared " + std::to_string(st.size) + " bytes");
    if (got == 0) break;
  }
  if (bytes.size() != st.size)
    return Failed(why, "entry of " + std::to_string(bytes.size()) + " bytes, declared " + std::to_string(st.size));
  return bytes;
}

}  // namespace shell
