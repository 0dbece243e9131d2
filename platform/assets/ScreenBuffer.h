#pragma once
// The headless screen: a pixel buffer of Screen::width() x Screen::height() that rendering
// would fill and that screenshots read back. Main thread only.
#include "platform/assets/Texture.h"

namespace shell {

class ScreenBuffer {
 public:
  // The buffer at the current screen size (reallocated, cleared, when the size changed).
  static RenderTexture& Current();
};

}  // namespace shell
