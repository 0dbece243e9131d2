#pragma once
// The reversible wrapping of the Lua bridge's native library. The content packer wraps the
// manifest bundle, the configuration bundle and the script bundles with `escape`; the
// client undoes it with `strip` before opening them from memory. A wrapped buffer is
//   "LMWP" | u8 version 1 | u8 method (0 stored, 1 zlib) | u16 0 | u32 size | u32 CRC-32 | body
// (little-endian; size and CRC-32 are of the unwrapped bytes). See docs/BUNDLE_FORMAT.md.
// Any thread; no shared state.
#include <cstdint>
#include <span>
#include <vector>

namespace shell::BundleWrap {

// Raw native pair. Each returns a buffer allocated with malloc (the caller frees it with
// free) and sets *outLen to its length; on output length 0 the result is null and the
// caller keeps its input. `strip` gives 0 for input that is not a well-formed wrapping
// (damaged wrappings are also logged); `escape` gives 0 only for empty input.
uint8_t* escape(const uint8_t* content, int32_t len, int32_t* outLen);
uint8_t* strip(const uint8_t* content, int32_t len, int32_t* outLen);

// Convenience forms over the pair with the calling rule: the input comes back unchanged
// when the native call yields nothing.
std::vector<uint8_t> Escape(std::span<const uint8_t> content);
std::vector<uint8_t> Strip(std::span<const uint8_t> content);
// Whether `content` starts like a wrapping (magic and version).
bool IsWrapped(std::span<const uint8_t> content);

inline constexpr size_t kHeaderSize = 16;
// Largest unwrapped size accepted (the lengths of the native pair are 32-bit).
inline constexpr uint32_t kMaxSize = 0x7fffffffu;

}  // namespace shell::BundleWrap
