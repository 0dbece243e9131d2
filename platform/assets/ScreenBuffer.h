#pragma once
// The headless screen: a pixel buffer of Screen::width() x Screen::height() that rendering
// would fill and that screenshots read back. Main thread only.
#include "platform/assets/Texture.h"

namespace shell {

class ScreenBuffer {
 public:
  // The buffer at the current screen size (reallocated, cleared, when the size changed).
  static RenderTexture& Current();
  // The picture of the current frame, for readers (screenshots): at the first read in a
  // frame, the installed renderer (the cameras and their image effects) draws it into the
  // buffer. A frame nobody reads costs nothing.
  static RenderTexture& Rendered();
  // Installs what draws the frame's picture (one renderer; null removes it).
  static void SetRenderer(void (*render)());
};

}  // namespace shell
