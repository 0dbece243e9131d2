#include "tools/lumora-pack/SegmentedWrap.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/storage/BundleWrap.h"
#include "tools/lumora-pack/PackError.h"

namespace shell::pack {
namespace {

using Bytes = std::vector<uint8_t>;

// A block of the stream ends after a payload of at least kMinBlock bytes, and after a smaller
// one whose name hashes to 0 modulo kBlockChoice once the block has kMinBlock bytes: the ends
// depend on the payloads themselves, not on their offsets, so an edit moves no other end.
constexpr uint32_t kBlockChoice = 4;
constexpr size_t kMinBlock = 4 * 1024;

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct Payload {
  uint64_t start, end;
  std::string_view name;
};

// The end of the header and table, and the payloads in file order; false when `b` is not a
// container this can read (it is then wrapped as one run).
bool Layout(const Bytes& b, size_t& tableEnd, std::vector<Payload>& payloads) {
  if (b.size() < 32 || std::memcmp(b.data(), "LMAB", 4) != 0) return false;
  const uint32_t count = Get32(&b[8]);
  const uint64_t tableSize = Get32(&b[12]);
  const uint64_t dataSize = Get64(&b[16]);
  if (32 + tableSize + dataSize > b.size()) return false;
  tableEnd = size_t(32 + tableSize);
  size_t pos = 32;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos + 2 > tableEnd) return false;
    const size_t length = size_t(b[pos]) | size_t(b[pos + 1]) << 8;
    if (pos + 2 + length + 2 + 20 > tableEnd) return false;
    std::string_view name(reinterpret_cast<const char*>(&b[pos + 2]), length);
    const uint8_t* fields = &b[pos + 2 + length + 2];
    const uint64_t offset = Get64(fields), size = Get64(fields + 8);
    if (offset > dataSize || size > dataSize - offset) return false;
    payloads.push_back({tableEnd + offset, tableEnd + offset + size, name});
    pos += 2 + length + 2 + 20;
  }
  std::sort(payloads.begin(), payloads.end(), [](const Payload& a, const Payload& b) { return a.start < b.start; });
  return true;
}

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&z_, Z_BEST_COMPRESSION) != Z_OK) throw PackError("zlib failure");
  }
  ~Deflater() { deflateEnd(&z_); }
  void Level(int level) {
    Room();
    if (deflateParams(&z_, level, Z_DEFAULT_STRATEGY) != Z_OK) throw PackError("zlib failure");
  }
  void Feed(const uint8_t* data, size_t size, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = uInt(size);
    while (true) {
      Room();
      const int rc = deflate(&z_, flush);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw PackError("zlib failure");
      if (z_.avail_in == 0 && z_.avail_out > 0 && flush != Z_FINISH) break;
    }
    out_.resize(out_.size() - z_.avail_out);
    z_.avail_out = 0;
  }
  Bytes Take() { return std::move(out_); }

 private:
  // Keeps free output space at the end of out_ for the next call.
  void Room() {
    const size_t used = out_.size() - z_.avail_out;
    if (z_.avail_out < 64 * 1024) out_.resize(used + 256 * 1024);
    z_.next_out = out_.data() + used;
    z_.avail_out = uInt(out_.size() - used);
  }
  z_stream z_{};
  Bytes out_;
};

}  // namespace

Bytes WrapInSegments(const Bytes& bundle) {
  if (bundle.empty()) return bundle;
  if (bundle.size() > BundleWrap::kMaxSize) throw PackError("a bundle is too large to wrap");
  size_t tableEnd = 0;
  std::vector<Payload> payloads;
  Deflater d;
  if (Layout(bundle, tableEnd, payloads)) {
    // The table's offsets change after an edit, its names and checksums do not: stored, the
    // unchanged bytes stay where a patch finds them.
    d.Level(0);
    d.Feed(bundle.data(), tableEnd, Z_FULL_FLUSH);
    d.Level(Z_BEST_COMPRESSION);
    size_t runStart = tableEnd;
    for (const Payload& p : payloads) {
      if (p.start < runStart) continue;  // overlapping payloads: left to the last block
      const uint32_t choice =
          uint32_t(crc32(0, reinterpret_cast<const Bytef*>(p.name.data()), uInt(p.name.size()))) % kBlockChoice;
      const bool ends = p.end - p.start >= kMinBlock || (p.end - runStart >= kMinBlock && choice == 0);
      if (ends && p.end < bundle.size()) {
        d.Feed(bundle.data() + runStart, size_t(p.end - runStart), Z_SYNC_FLUSH);
        runStart = size_t(p.end);
      }
    }
    d.Feed(bundle.data() + runStart, bundle.size() - runStart, Z_FINISH);
  } else {
    d.Feed(bundle.data(), bundle.size(), Z_FINISH);
  }
  Bytes body = d.Take();
  const bool stored = body.size() >= bundle.size();  // incompressible: the bytes as they are
  Bytes out(BundleWrap::kHeaderSize);
  std::memcpy(out.data(), "LMWP", 4);
  out[4] = 1;
  out[5] = stored ? 0 : 1;
  Put32(&out[8], uint32_t(bundle.size()));
  Put32(&out[12], uint32_t(crc32(0, bundle.data(), uInt(bundle.size()))));
  const Bytes& payload = stored ? bundle : body;
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace shell::pack
