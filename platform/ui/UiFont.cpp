#include "platform/ui/UiFont.h"

#include <cmath>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace shell {

struct UiFont::Impl {
  stbtt_fontinfo info{};
};

UiFont::~UiFont() = default;

std::shared_ptr<UiFont> UiFont::FromBytes(std::string name, std::vector<uint8_t> bytes) {
  if (bytes.size() < 12) return nullptr;
  std::shared_ptr<UiFont> font(new UiFont());
  font->name_ = std::move(name);
  font->bytes_ = std::move(bytes);
  font->impl_ = std::make_unique<Impl>();
  int offset = stbtt_GetFontOffsetForIndex(font->bytes_.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&font->impl_->info, font->bytes_.data(), offset)) return nullptr;
  return font;
}

static float ScaleFor(const stbtt_fontinfo& info, float size) { return stbtt_ScaleForMappingEmToPixels(&info, size); }

float UiFont::Advance(uint32_t cp, float size) const {
  int adv = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(&impl_->info, int(cp), &adv, &lsb);
  return float(adv) * ScaleFor(impl_->info, size);
}

float UiFont::Kerning(uint32_t a, uint32_t b, float size) const {
  return float(stbtt_GetCodepointKernAdvance(&impl_->info, int(a), int(b))) * ScaleFor(impl_->info, size);
}

float UiFont::Ascent(float size) const {
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &asc, &desc, &gap);
  return float(asc) * ScaleFor(impl_->info, size);
}

float UiFont::Descent(float size) const {
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &asc, &desc, &gap);
  return float(desc) * ScaleFor(impl_->info, size);
}

float UiFont::LineHeight(float size) const {
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &asc, &desc, &gap);
  return float(asc - desc) * ScaleFor(impl_->info, size);
}

bool UiFont::HasGlyph(uint32_t cp) const { return stbtt_FindGlyphIndex(&impl_->info, int(cp)) != 0; }

const UiFont::Glyph& UiFont::GetGlyph(uint32_t cp, float size) const {
  // Sizes are cached in quarter pixels.
  int key = int(std::lround(size * 4));
  auto [it, fresh] = glyphs_.try_emplace({cp, key});
  if (!fresh) return it->second;
  Glyph& g = it->second;
  float scale = ScaleFor(impl_->info, float(key) / 4);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetCodepointBitmapBox(&impl_->info, int(cp), scale, scale, &x0, &y0, &x1, &y1);
  g.width = x1 - x0;
  g.height = y1 - y0;
  g.left = x0;
  g.top = y0;
  if (g.width > 0 && g.height > 0 && g.width < 4096 && g.height < 4096) {
    g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
    stbtt_MakeCodepointBitmap(&impl_->info, g.coverage.data(), g.width, g.height, g.width, scale, scale, int(cp));
  } else {
    g.width = g.height = 0;
  }
  return g;
}

}  // namespace shell
