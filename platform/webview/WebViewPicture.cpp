#include "platform/webview/WebViewPicture.h"

#include <stb_image.h>

#include <cstring>

namespace shell {

std::shared_ptr<const WebViewPicture> WebViewPicture::FromPng(std::span<const uint8_t> png) {
  constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < sizeof kSignature || std::memcmp(png.data(), kSignature, sizeof kSignature) != 0) return nullptr;
  if (png.size() > size_t(INT32_MAX)) return nullptr;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(png.data(), int(png.size()), &w, &h, &channels)) return nullptr;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
  stbi_set_flip_vertically_on_load_thread(0);
  unsigned char* data = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 4);
  if (!data) return nullptr;
  auto picture = std::make_shared<WebViewPicture>();
  picture->width = w;
  picture->height = h;
  picture->rgba.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  return picture;
}

}  // namespace shell
