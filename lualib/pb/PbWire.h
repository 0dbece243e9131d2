#pragma once
// Protobuf wire-format primitives: varints, zigzag, little-endian fixed values.
// Readers take the end of the readable range and return nullptr on truncated or
// over-long input; writers assume the caller reserved enough room.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace shell::pb::wire {

static_assert(std::endian::native == std::endian::little, "fixed values are copied as little-endian");

enum WireType : int { Varint = 0, Fixed64 = 1, Bytes = 2, GroupStart = 3, GroupEnd = 4, Fixed32 = 5 };

constexpr size_t kMaxVarint = 10;

inline const uint8_t* ReadVarint(const uint8_t* p, const uint8_t* end, uint64_t* out) {
  if (p < end && *p < 0x80) {
    *out = *p;
    return p + 1;
  }
  uint64_t v = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (p >= end) return nullptr;
    uint8_t b = *p++;
    v |= uint64_t(b & 0x7f) << shift;
    if (b < 0x80) {
      *out = v;
      return p;
    }
  }
  return nullptr;
}

inline const uint8_t* ReadFixed32(const uint8_t* p, const uint8_t* end, uint32_t* out) {
  if (end - p < 4) return nullptr;
  std::memcpy(out, p, 4);
  return p + 4;
}

inline const uint8_t* ReadFixed64(const uint8_t* p, const uint8_t* end, uint64_t* out) {
  if (end - p < 8) return nullptr;
  std::memcpy(out, p, 8);
  return p + 8;
}

inline uint8_t* WriteVarint(uint8_t* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = uint8_t(v) | 0x80;
    v >>= 7;
  }
  *p++ = uint8_t(v);
  return p;
}

inline uint8_t* WriteFixed32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
  return p + 4;
}

inline uint8_t* WriteFixed64(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, 8);
  return p + 8;
}

inline size_t VarintSize(uint64_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

inline uint32_t ZigZag32(int32_t v) { return (uint32_t(v) << 1) ^ uint32_t(v >> 31); }
inline uint64_t ZigZag64(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
inline int32_t UnZigZag32(uint32_t v) { return int32_t((v >> 1) ^ (~(v & 1) + 1)); }
inline int64_t UnZigZag64(uint64_t v) { return int64_t((v >> 1) ^ (~(v & 1) + 1)); }

inline float BitsToFloat(uint32_t v) { return std::bit_cast<float>(v); }
inline double BitsToDouble(uint64_t v) { return std::bit_cast<double>(v); }
inline uint32_t FloatToBits(float v) { return std::bit_cast<uint32_t>(v); }
inline uint64_t DoubleToBits(double v) { return std::bit_cast<uint64_t>(v); }

// Skips one value of wire type `wt` starting at p (the key already read). Groups are
// skipped up to their matching end key, nested at most `depth` levels. nullptr on
// malformed input.
inline const uint8_t* SkipValue(const uint8_t* p, const uint8_t* end, int wt, uint32_t number, int depth) {
  uint64_t v;
  switch (wt) {
    case Varint: return ReadVarint(p, end, &v);
    case Fixed64: return end - p < 8 ? nullptr : p + 8;
    case Fixed32: return end - p < 4 ? nullptr : p + 4;
    case Bytes:
      p = ReadVarint(p, end, &v);
      if (!p || v > uint64_t(end - p)) return nullptr;
      return p + v;
    case GroupStart:
      if (depth <= 0) return nullptr;
      while (p < end) {
        uint64_t key;
        p = ReadVarint(p, end, &key);
        if (!p || key > 0xffffffffu) return nullptr;
        uint32_t n = uint32_t(key >> 3);
        int w = int(key & 7);
        if (w == GroupEnd) return n == number ? p : nullptr;
        if (n == 0) return nullptr;
        p = SkipValue(p, end, w, n, depth - 1);
        if (!p) return nullptr;
      }
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace shell::pb::wire
