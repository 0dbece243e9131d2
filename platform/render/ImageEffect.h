#pragma once
// Post-processing of a camera's image. A component on a camera's object that also is an
// ImageEffect gets the image each time the camera has rendered, in component order, and
// writes its result into `destination`: the next effect's source, or the camera's
// rectangle of the screen. Main thread only.
#include "platform/assets/Texture.h"

namespace shell {

class ImageEffect {
 public:
  virtual ~ImageEffect() = default;
  // Both targets have the camera's pixel size; `destination` starts out undefined.
  virtual void OnRenderImage(RenderTexture& source, RenderTexture& destination) = 0;
};

}  // namespace shell
