#pragma once
// Layout constants of the bundle container shared by the reader (AssetBundle) and the
// writer (AssetBundleBuilder). docs/BUNDLE_FORMAT.md describes the format.
#include <cstdint>

namespace shell::bundle_format {

inline constexpr uint8_t kMagic[4] = {'L', 'M', 'A', 'B'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kHeaderSize = 32;
// Smallest table entry: u16 name length, 1 name byte, kind, reserved, offset, size, CRC.
inline constexpr uint32_t kMinEntrySize = 2 + 1 + 1 + 1 + 8 + 8 + 4;
inline constexpr uint32_t kMaxEntries = 1u << 20;
inline constexpr uint32_t kMaxTableSize = 64u << 20;
inline constexpr uint32_t kMaxNameLength = 1024;
// Largest single payload read into memory.
inline constexpr uint64_t kMaxPayloadSize = 1ull << 31;

}  // namespace shell::bundle_format
