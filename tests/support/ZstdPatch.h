#pragma once
// Patches as lumora-pack makes them, for tests that publish their own: a zstd frame of
// `target` with `base` as the reference prefix, long-distance matching, the content size and
// a checksum in the frame.
#include <zstd.h>

#include <string>

namespace shell::test {

inline std::string MakeZstdPatch(const std::string& base, const std::string& target, int level = 19) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, 27);
  ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_refPrefix(c, base.data(), base.size());
  std::string out(ZSTD_compressBound(target.size()), '\0');
  const size_t n = ZSTD_compress2(c, out.data(), out.size(), target.data(), target.size());
  ZSTD_freeCCtx(c);
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

}  // namespace shell::test
