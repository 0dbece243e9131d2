#pragma once
// Software post-processing: image passes over render targets, chosen by the material's
// shader name and a pass index. Shaders register their passes by name; the built-in
// "Lumora/FogMaskBlur" blurs the red channel with a box of radius "_BlurRadius" (pixels,
// 2 when unset): pass 0 horizontally into the red channel of the target, pass 1
// vertically into every channel. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "platform/assets/Material.h"
#include "platform/assets/Texture.h"

namespace shell {

class PostProcess {
 public:
  using Pass = std::function<void(const RenderTexture& source, RenderTexture& destination, const Material& material)>;
  static void Register(std::string shaderName, std::vector<Pass> passes);
  // Runs a pass of the material's shader from source into destination (same size).
  // Throws std::invalid_argument for an unknown shader or pass, or different sizes.
  static void Blit(const RenderTexture& source, RenderTexture& destination, const Material& material, int pass);
  // Copies the pixels (same size).
  static void Copy(const RenderTexture& source, RenderTexture& destination);
};

}  // namespace shell
