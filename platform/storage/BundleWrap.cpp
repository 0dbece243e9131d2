#include "platform/storage/BundleWrap.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/EngineLog.h"

namespace shell::BundleWrap {
namespace {

constexpr uint8_t kMagic[4] = {'L', 'M', 'W', 'P'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kStored = 0;
constexpr uint8_t kZlib = 1;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Crc(const uint8_t* p, size_t n) {
  uLong c = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    uInt chunk = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
    c = crc32(c, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(c);
}

uint8_t* Damaged(const char* why, int32_t* outLen) {
  EngineLog::Write(LogType::Warning, std::string("BundleWrap.strip: damaged wrapping, ") + why);
  *outLen = 0;
  return nullptr;
}

}  // namespace

bool IsWrapped(std::span<const uint8_t> c) {
  return c.size() >= kHeaderSize && std::memcmp(c.data(), kMagic, 4) == 0 && c[4] == kVersion;
}

uint8_t* escape(const uint8_t* content, int32_t len, int32_t* outLen) {
  *outLen = 0;
  if (!content || len <= 0) return nullptr;
  uLong bound = compressBound(static_cast<uLong>(len));
  size_t cap = kHeaderSize + (bound > static_cast<uLong>(len) ? bound : static_cast<uLong>(len));
  auto* out = static_cast<uint8_t*>(std::malloc(cap));
  if (!out) return nullptr;
  uLongf zlen = bound;
  uint8_t method = kZlib;
  if (compress2(out + kHeaderSize, &zlen, content, static_cast<uLong>(len), Z_BEST_COMPRESSION) != Z_OK ||
      zlen >= static_cast<uLongf>(len)) {
    method = kStored;  // incompressible: keep the bytes as they are
    std::memcpy(out + kHeaderSize, content, static_cast<size_t>(len));
    zlen = static_cast<uLongf>(len);
  }
  std::memcpy(out, kMagic, 4);
  out[4] = kVersion;
  out[5] = method;
  out[6] = out[7] = 0;
  Put32(out + 8, static_cast<uint32_t>(len));
  Put32(out + 12, Crc(content, static_cast<size_t>(len)));
  size_t total = kHeaderSize + zlen;
  if (total > static_cast<size_t>(INT32_MAX)) {
    std::free(out);
    return nullptr;
  }
  *outLen = static_cast<int32_t>(total);
  return out;
}

uint8_t* strip(const uint8_t* content, int32_t len, int32_t* outLen) {
  *outLen = 0;
  if (!content || len < static_cast<int32_t>(kHeaderSize)) return nullptr;
  if (!IsWrapped({content, static_cast<size_t>(len)})) return nullptr;
  uint8_t method = content[5];
  uint32_t size = Get32(content + 8);
  uint32_t crc = Get32(content + 12);
  const uint8_t* body = content + kHeaderSize;
  size_t bodyLen = static_cast<size_t>(len) - kHeaderSize;
  if (size == 0 || size > kMaxSize) return Damaged("bad size", outLen);
  if (method == kStored && bodyLen != size) return Damaged("stored length mismatch", outLen);
  if (method != kStored && method != kZlib) return Damaged("unknown method", outLen);
  // A zlib stream cannot expand more than about 1032:1; refuse sizes no body could yield.
  if (method == kZlib && static_cast<uint64_t>(size) > static_cast<uint64_t>(bodyLen) * 1032u + 64u)
    return Damaged("size beyond the body", outLen);
  auto* out = static_cast<uint8_t*>(std::malloc(size));
  if (!out) return Damaged("out of memory", outLen);
  if (method == kStored) {
    std::memcpy(out, body, size);
  } else {
    uLongf dlen = size;
    uLong srcLen = static_cast<uLong>(bodyLen);
    if (uncompress2(out, &dlen, body, &srcLen) != Z_OK || dlen != size || srcLen != bodyLen) {
      std::free(out);
      return Damaged("body does not inflate to its size", outLen);
    }
  }
  if (Crc(out, size) != crc) {
    std::free(out);
    return Damaged("checksum mismatch", outLen);
  }
  *outLen = static_cast<int32_t>(size);
  return out;
}

namespace {
std::vector<uint8_t> Apply(uint8_t* (*fn)(const uint8_t*, int32_t, int32_t*), std::span<const uint8_t> c) {
  if (c.empty() || c.size() > static_cast<size_t>(INT32_MAX)) return {c.begin(), c.end()};
  int32_t n = 0;
  uint8_t* p = fn(c.data(), static_cast<int32_t>(c.size()), &n);
  if (n == 0 || !p) {
    std::free(p);
    return {c.begin(), c.end()};
  }
  std::vector<uint8_t> out(p, p + n);
  std::free(p);
  return out;
}
}  // namespace

std::vector<uint8_t> Escape(std::span<const uint8_t> content) { return Apply(escape, content); }
std::vector<uint8_t> Strip(std::span<const uint8_t> content) { return Apply(strip, content); }

}  // namespace shell::BundleWrap
