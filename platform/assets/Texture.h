#pragma once
// Textures as CPU pixel buffers: RGBA (or RGB) 8-bit pixels, row 0 at the bottom as the
// engine's texture space has it. Decodes PNG and JPEG, encodes PNG. Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Object.h"

namespace shell {

enum class TextureFormat { RGBA32, RGB24 };

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Color32&) const = default;
};

class Texture : public Object {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 protected:
  Texture(int width, int height) : width_(width), height_(height) {}
  int width_;
  int height_;
  std::string name_;
};

class RenderTexture;

class Texture2D : public Texture {
 public:
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32);

  TextureFormat format() const { return format_; }
  // Pixels stored as RGBA, width * height * 4 bytes, bottom row first.
  const std::vector<uint8_t>& rawPixels() const { return pixels_; }
  Color32 GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color32 color);
  // Fills every pixel.
  void Fill(Color32 color);
  // No effect: pixels are used as they stand (kept for scripts that call it after edits).
  void Apply() {}

  // Largest picture LoadImage decodes, in pixels: the setting `kMaxImagePixelsSetting`, or
  // kDefaultMaxImagePixels when it is unset or not a positive whole number.
  static constexpr const char* kMaxImagePixelsSetting = "assets.max_image_pixels";
  static constexpr int kDefaultMaxImagePixels = 4096 * 4096;
  static int MaxImagePixels();

  // The size a PNG or JPEG declares in its header, read only once its structure is one the
  // decoder may be given: every PNG chunk lies within the file, every JPEG Huffman table has
  // at most 256 codes. False for other bytes; a refused structure is logged as a warning.
  static bool ReadImageSize(std::span<const uint8_t> bytes, int& width, int& height);

  // Replaces size and pixels with a decoded PNG or JPEG; false (texture unchanged) when the
  // bytes are no such image (ReadImageSize) or declare more than MaxImagePixels() pixels,
  // which is checked before any pixel memory is taken (logged as a warning).
  bool LoadImage(std::span<const uint8_t> bytes);
  // Replaces the pixels with width * height * 4 RGBA bytes, bottom row first; false (texture
  // unchanged) for another length.
  bool LoadRawTextureData(std::span<const uint8_t> rgba);
  // PNG of the pixels: RGB for RGB24 textures, RGBA otherwise.
  std::vector<uint8_t> EncodeToPNG() const;
  // Copies `source` (in pixels of the active render target) to (destX, destY).
  void ReadPixels(Rect source, int destX, int destY);

 private:
  TextureFormat format_;
  std::vector<uint8_t> pixels_;
};

// A render target as a pixel buffer (RGBA). Temporary targets are pooled by size.
class RenderTexture : public Texture {
 public:
  RenderTexture(int width, int height);
  ~RenderTexture() override;

  std::vector<uint8_t>& pixels() { return pixels_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  Color32 GetPixel(int x, int y) const;

  // A target of the size from the pool (or a new one); give it back with ReleaseTemporary.
  static RenderTexture* GetTemporary(int width, int height);
  static void ReleaseTemporary(RenderTexture* texture);
  // The target ReadPixels reads from; null for none.
  static RenderTexture* active();
  static void SetActive(RenderTexture* texture);

 private:
  std::vector<uint8_t> pixels_;
};

class Graphics {
 public:
  // Draws `source` scaled (bilinear) over the whole of `dest`.
  static void Blit(const Texture2D& source, RenderTexture& dest);
};

}  // namespace shell
