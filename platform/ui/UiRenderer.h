#pragma once
// Software drawing of a UI tree into an RGBA picture: pictures scaled with bilinear
// filtering, text from font coverage, alpha blending and clipping to components that clip.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/ui/UiObject.h"

namespace shell {

class UiRoot;

struct UiPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first, 4 bytes a pixel
  uint32_t Pixel(int x, int y) const;  // 0xRRGGBBAA; 0 outside
};

class UiRenderer {
 public:
  // Draws the root at its screen size (design units times the content scale), then the
  // screen-space overlay canvases over it.
  static UiPicture Render(UiRoot& root, uint32_t background = 0x000000ff);
  // Draws the screen-space overlay canvases (Canvas) into a picture of the screen's size.
  static void DrawCanvases(UiPicture& picture);
  // Draws `object` and its children into `picture` with a scale from design units to pixels.
  static void Draw(UiObject& object, UiPicture& picture, float scale);
  // Writes a PNG; false when the file cannot be written.
  static bool WritePng(const UiPicture& picture, const std::filesystem::path& path);
};

}  // namespace shell
