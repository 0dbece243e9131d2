// Pictures from outside become textures through Texture2D::LoadImage: the body of a
// DownloadImage request, and the Base64 text of Base64ToImg, decoded as GetImgData decodes
// it and read back as GetTexture2DByFullPath reads the avatar file. The first byte picks
// the path: even, the rest is the picture; odd, the rest is Base64 text of it. Whatever
// decodes must have the size its header declares and stay within the pixel bound; whatever
// does not must leave the texture as it was.
#include <stb_image.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/assets/Texture.h"
#include "platform/base/EngineLog.h"
#include "resources/FileTool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (shell::EngineLog::SetMuted(true), true);
  (void)quiet;
  if (size == 0) return 0;
  std::vector<uint8_t> bytes;
  if (data[0] & 1) {
    try {
      bytes = shell::Lumora::Utils::FileTool::GetImgData(
          std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), "fuzz");
    } catch (const std::invalid_argument&) {
      return 0;
    }
  } else {
    bytes.assign(data + 1, data + size);
  }
  shell::Texture2D tex(3, 2);
  if (!tex.LoadImage(bytes)) {
    if (tex.width() != 3 || tex.height() != 2 || tex.rawPixels().size() != 3 * 2 * 4) __builtin_trap();
    return 0;
  }
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) __builtin_trap();
  if (tex.width() != w || tex.height() != h) __builtin_trap();
  if (int64_t{w} * h > shell::Texture2D::MaxImagePixels()) __builtin_trap();
  if (tex.rawPixels().size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) __builtin_trap();
  return 0;
}
