#pragma once
// Little-endian binary records of bundle tables and asset payloads. The reader checks every
// length against what is left and throws AssetDataError instead of reading past the end.
// Any thread; no shared state.
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Math.h"

namespace shell {

class AssetDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AssetDataReader {
 public:
  explicit AssetDataReader(std::span<const uint8_t> data) : data_(data) {}

  uint8_t U8() { return Take(1)[0]; }
  uint16_t U16() { return static_cast<uint16_t>(Le(Take(2), 2)); }
  uint32_t U32() { return static_cast<uint32_t>(Le(Take(4), 4)); }
  uint64_t U64() { return Le(Take(8), 8); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  bool Bool() {
    uint8_t b = U8();
    if (b > 1) throw AssetDataError("bad boolean");
    return b == 1;
  }
  // u32 length + UTF-8 bytes.
  std::string String() {
    auto b = Take(Count(1));
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  }
  // u32 length + bytes.
  std::vector<uint8_t> Blob() {
    auto b = Take(Count(1));
    return {b.begin(), b.end()};
  }
  std::span<const uint8_t> Raw(size_t n) { return Take(n); }
  // A u32 element count whose elements take at least `minElementSize` bytes each.
  uint32_t Count(size_t minElementSize) {
    uint32_t n = U32();
    if (minElementSize > 0 && n > remaining() / minElementSize) throw AssetDataError("count beyond the data");
    return n;
  }
  Vector2 Vec2() { float x = F32(); return {x, F32()}; }
  Vector3 Vec3() { float x = F32(), y = F32(); return {x, y, F32()}; }
  Quaternion Quat() { float x = F32(), y = F32(), z = F32(); return {x, y, z, F32()}; }
  Color Rgba() { float r = F32(), g = F32(), b = F32(); return {r, g, b, F32()}; }
  Rect Rectangle() { float x = F32(), y = F32(), w = F32(); return {x, y, w, F32()}; }

  size_t remaining() const { return data_.size() - pos_; }
  size_t position() const { return pos_; }
  // Throws unless every byte was consumed.
  void ExpectEnd() const {
    if (pos_ != data_.size()) throw AssetDataError("trailing bytes");
  }

 private:
  std::span<const uint8_t> Take(size_t n) {
    if (n > remaining()) throw AssetDataError("truncated data");
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  static uint64_t Le(std::span<const uint8_t> b, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[static_cast<size_t>(i)];
    return v;
  }
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

class AssetDataWriter {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    U32(bits);
  }
  void Bool(bool b) { U8(b ? 1 : 0); }
  void String(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void Blob(std::span<const uint8_t> b) {
    U32(static_cast<uint32_t>(b.size()));
    Raw(b);
  }
  void Raw(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void Vec2(Vector2 v) { F32(v.x); F32(v.y); }
  void Vec3(Vector3 v) { F32(v.x); F32(v.y); F32(v.z); }
  void Quat(Quaternion q) { F32(q.x); F32(q.y); F32(q.z); F32(q.w); }
  void Rgba(Color c) { F32(c.r); F32(c.g); F32(c.b); F32(c.a); }
  void Rectangle(Rect r) { F32(r.x); F32(r.y); F32(r.width); F32(r.height); }

  const std::vector<uint8_t>& bytes() const { return out_; }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  void Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> out_;
};

}  // namespace shell
