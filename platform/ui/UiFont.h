#pragma once
// TrueType fonts for text fields: metrics and glyph coverage bitmaps at a pixel size, from
// the font file's bytes. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shell {

class UiFont {
 public:
  struct Glyph {
    int width = 0, height = 0;  // bitmap size
    int left = 0, top = 0;      // bitmap offset from the pen position on the baseline (top < 0 above)
    std::vector<uint8_t> coverage;
  };

  // Parses a TrueType/OpenType file; null when the bytes are no font.
  static std::shared_ptr<UiFont> FromBytes(std::string name, std::vector<uint8_t> bytes);
  ~UiFont();

  const std::string& name() const { return name_; }
  // Horizontal advance of a code point at a pixel size (the line height of the em).
  float Advance(uint32_t codepoint, float size) const;
  float Kerning(uint32_t a, uint32_t b, float size) const;
  float Ascent(float size) const;
  float Descent(float size) const;  // negative: below the baseline
  float LineHeight(float size) const;
  bool HasGlyph(uint32_t codepoint) const;
  // Coverage bitmap of a glyph, cached per size.
  const Glyph& GetGlyph(uint32_t codepoint, float size) const;

 private:
  UiFont() = default;
  struct Impl;
  std::string name_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<Impl> impl_;
  mutable std::map<std::pair<uint32_t, int>, Glyph> glyphs_;
};

}  // namespace shell
