#include "platform/assets/Texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"

namespace shell {
namespace {

constexpr int kMaxSide = 16384;

void CheckSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    throw std::invalid_argument("texture size out of range");
}

// The signatures of the two formats pictures come in. The decoder knows others (GIF, PSD,
// HDR, ...), which no content uses and which are not offered to it.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool IsPng(std::span<const uint8_t> b) {
  return b.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, b.begin());
}
bool IsJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

size_t Be(std::span<const uint8_t> b, size_t at, int n) {
  size_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + size_t(i)];
  return v;
}

// Chunks { u32 length, type, data, CRC } up to IEND, each within the file: the decoder
// reserves the declared length of a data chunk before it reads it.
bool PngChunksFit(std::span<const uint8_t> b, std::string& why) {
  for (size_t at = 8;;) {
    if (b.size() - at < 12) {
      why = "PNG ends inside a chunk";
      return false;
    }
    const size_t length = Be(b, at, 4);
    if (length > b.size() - at - 12) {
      why = "PNG chunk of " + std::to_string(length) + " bytes where " + std::to_string(b.size() - at - 12) + " remain";
      return false;
    }
    const bool end = std::equal(b.begin() + long(at + 4), b.begin() + long(at + 8), "IEND");
    at += 12 + length;
    if (end) return true;
  }
}

// Every Huffman table (DHT segment) has at most 256 codes: the decoder writes one entry per
// code into tables of 256. Segments are walked as the decoder walks them: by their lengths,
// and scanning byte by byte through entropy-coded data and padding.
bool JpegTablesFit(std::span<const uint8_t> b, std::string& why) {
  const size_t n = b.size();
  for (size_t at = 2; at + 1 < n;) {
    const uint8_t m = b[at + 1];
    if (b[at] != 0xFF || m == 0xFF) {
      ++at;  // data, padding or a fill byte
    } else if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      at += 2;  // a stuffed byte, or a marker without a segment
    } else if (m == 0xD9 || at + 4 > n) {
      return true;  // the end of the picture, or of the bytes
    } else if (m != 0xC4) {
      at += 2 + Be(b, at + 2, 2);
    } else {
      // { class and slot, 16 code counts, the values } while the segment's length lasts.
      long left = long(Be(b, at + 2, 2)) - 2;
      size_t p = at + 4;
      while (left > 0 && p < n) {
        size_t codes = 0;
        for (size_t i = p + 1; i < p + 17 && i < n; ++i) codes += b[i];
        if (codes > 256) {
          why = "JPEG Huffman table of " + std::to_string(codes) + " codes";
          return false;
        }
        p += 17 + codes;
        left -= long(17 + codes);
      }
      at = p;
    }
  }
  return true;
}

bool SizeAllowed(int w, int h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide &&
         static_cast<int64_t>(w) * h <= Texture2D::MaxImagePixels();
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format) : Texture(width, height), format_(format) {
  CheckSize(width, height);
  pixels_.assign(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

Color32 Texture2D::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Texture2D::SetPixel(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = format_ == TextureFormat::RGB24 ? 255 : c.a;
}

void Texture2D::Fill(Color32 c) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, c);
}

int Texture2D::MaxImagePixels() {
  const int v = Settings::GetInt(kMaxImagePixelsSetting, kDefaultMaxImagePixels);
  return v > 0 ? v : kDefaultMaxImagePixels;
}

bool Texture2D::ReadImageSize(std::span<const uint8_t> bytes, int& width, int& height) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  std::string why;
  if (IsPng(bytes) ? !PngChunksFit(bytes, why) : IsJpeg(bytes) ? !JpegTablesFit(bytes, why) : true) {
    if (!why.empty()) EngineLog::Write(LogType::Warning, "picture refused: " + why);
    return false;
  }
  int channels = 0;
  return stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) != 0;
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes) {
  int w = 0, h = 0, n = 0;
  // A few hundred bytes may declare billions of pixels: the size in the header is checked
  // before the decoder allocates anything for them.
  if (!ReadImageSize(bytes, w, h)) return false;
  if (!SizeAllowed(w, h)) {
    EngineLog::Write(LogType::Warning, "picture of " + std::to_string(w) + " x " + std::to_string(h) +
                                           " pixels refused: more than " + std::to_string(MaxImagePixels()) +
                                           " pixels or a side beyond " + std::to_string(kMaxSide));
    return false;
  }
  // Decoded top row first; the texture keeps the bottom row first.
  stbi_set_flip_vertically_on_load_thread(1);
  unsigned char* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!data) return false;
  std::unique_ptr<unsigned char, void (*)(void*)> hold(data, stbi_image_free);
  if (!SizeAllowed(w, h)) return false;
  width_ = w;
  height_ = h;
  pixels_.assign(data, data + static_cast<size_t>(w) * h * 4);
  if (format_ == TextureFormat::RGB24)
    for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
  return true;
}

bool Texture2D::LoadRawTextureData(std::span<const uint8_t> rgba) {
  if (rgba.size() != pixels_.size()) return false;
  pixels_.assign(rgba.begin(), rgba.end());
  return true;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  const int channels = format_ == TextureFormat::RGB24 ? 3 : 4;
  std::vector<uint8_t> rows(static_cast<size_t>(width_) * height_ * channels);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = &pixels_[static_cast<size_t>(height_ - 1 - y) * width_ * 4];
    uint8_t* dst = &rows[static_cast<size_t>(y) * width_ * channels];
    for (int x = 0; x < width_; ++x)
      for (int c = 0; c < channels; ++c) dst[x * channels + c] = src[x * 4 + c];
  }
  std::vector<uint8_t> png;
  stbi_write_png_to_func(AppendBytes, &png, width_, height_, channels, rows.data(), width_ * channels);
  return png;
}

void Texture2D::ReadPixels(Rect source, int destX, int destY) {
  RenderTexture* rt = RenderTexture::active();
  if (!rt) throw std::logic_error("ReadPixels: no active render target");
  const int sx = static_cast<int>(source.x), sy = static_cast<int>(source.y);
  const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (sx + x < 0 || sy + y < 0 || sx + x >= rt->width() || sy + y >= rt->height()) continue;
      SetPixel(destX + x, destY + y, rt->GetPixel(sx + x, sy + y));
    }
}

namespace {
RenderTexture* g_active = nullptr;
// Never destroyed: pooled targets are engine objects, which must not outlive the object table
// at process exit.
std::multimap<std::pair<int, int>, std::unique_ptr<RenderTexture>>& Pool() {
  static auto* pool = new std::multimap<std::pair<int, int>, std::unique_ptr<RenderTexture>>;
  return *pool;
}
std::map<RenderTexture*, std::unique_ptr<RenderTexture>>& Lent() {
  static auto* lent = new std::map<RenderTexture*, std::unique_ptr<RenderTexture>>;
  return *lent;
}
}  // namespace

RenderTexture::RenderTexture(int width, int height) : Texture(width, height) {
  CheckSize(width, height);
  pixels_.assign(static_cast<size_t>(width) * height * 4, 0);
}

RenderTexture::~RenderTexture() {
  if (g_active == this) g_active = nullptr;
}

Color32 RenderTexture::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

RenderTexture* RenderTexture::GetTemporary(int width, int height) {
  auto& pool = Pool();
  std::unique_ptr<RenderTexture> rt;
  if (auto it = pool.find({width, height}); it != pool.end()) {
    rt = std::move(it->second);
    pool.erase(it);
  } else {
    rt = std::make_unique<RenderTexture>(width, height);
  }
  RenderTexture* raw = rt.get();
  Lent().emplace(raw, std::move(rt));
  return raw;
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
  auto it = Lent().find(texture);
  if (it == Lent().end()) return;
  if (g_active == texture) g_active = nullptr;
  auto rt = std::move(it->second);
  Lent().erase(it);
  Pool().emplace(std::make_pair(rt->width(), rt->height()), std::move(rt));
}

RenderTexture* RenderTexture::active() { return g_active; }
void RenderTexture::SetActive(RenderTexture* texture) { g_active = texture; }

void Graphics::Blit(const Texture2D& src, RenderTexture& dst) {
  const auto& in = src.rawPixels();
  auto& out = dst.pixels();
  const int sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
  for (int y = 0; y < dh; ++y) {
    const float fy = std::clamp((y + 0.5f) * sh / dh - 0.5f, 0.0f, static_cast<float>(sh - 1));
    const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
    const float ty = fy - y0;
    for (int x = 0; x < dw; ++x) {
      const float fx = std::clamp((x + 0.5f) * sw / dw - 0.5f, 0.0f, static_cast<float>(sw - 1));
      const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
      const float tx = fx - x0;
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int px, int py) { return static_cast<float>(in[(static_cast<size_t>(py) * sw + px) * 4 + c]); };
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
        const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
        out[(static_cast<size_t>(y) * dw + x) * 4 + c] = static_cast<uint8_t>(std::lround(top + (bottom - top) * ty));
      }
    }
  }
}

}  // namespace shell
