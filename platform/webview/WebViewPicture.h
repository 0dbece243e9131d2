#pragma once
// The pixels of a web page as the browser drew them: RGBA, top row first, 4 bytes a pixel.
// Made on the pipe's reader thread and handed over whole; never changed afterwards, so
// any thread may read a shared one.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace shell {

struct WebViewPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // 0xRRGGBBAA; 0 outside the picture.
  uint32_t Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  // Decodes PNG bytes; null for anything else or a picture beyond 16384 pixels a side.
  static std::shared_ptr<const WebViewPicture> FromPng(std::span<const uint8_t> png);
};

}  // namespace shell
