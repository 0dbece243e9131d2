#include "platform/render/PostProcess.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace shell {
namespace {

// Box blur of channel `from` along one axis (dx, dy) into channel(s) of dst.
void BoxBlur(const RenderTexture& src, RenderTexture& dst, int radius, bool horizontal, bool allChannels) {
  const int w = src.width(), h = src.height();
  const std::vector<uint8_t>& in = src.pixels();
  std::vector<uint8_t>& out = dst.pixels();
  const int lines = horizontal ? h : w, len = horizontal ? w : h;
  const int window = 2 * radius + 1;
  auto at = [&](int line, int i) -> size_t {
    return horizontal ? 4 * (static_cast<size_t>(line) * w + i) : 4 * (static_cast<size_t>(i) * w + line);
  };
  std::vector<uint8_t> result(len);
  for (int line = 0; line < lines; ++line) {
    // Edges repeat the border pixel.
    int sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += in[at(line, std::clamp(k, 0, len - 1))];
    for (int i = 0; i < len; ++i) {
      result[i] = static_cast<uint8_t>((sum + window / 2) / window);
      sum += in[at(line, std::min(i + radius + 1, len - 1))] - in[at(line, std::max(i - radius, 0))];
    }
    for (int i = 0; i < len; ++i) {
      uint8_t* p = &out[at(line, i)];
      if (allChannels) p[0] = p[1] = p[2] = p[3] = result[i];
      else p[0] = result[i], p[1] = p[2] = 0, p[3] = 255;
    }
  }
}

int Radius(const Material& m) {
  float r = m.GetFloat("_BlurRadius");
  return r > 0 ? std::min(static_cast<int>(r), 64) : 2;
}

std::map<std::string, std::vector<PostProcess::Pass>, std::less<>>& Shaders() {
  static std::map<std::string, std::vector<PostProcess::Pass>, std::less<>> shaders{
      {"Lumora/FogMaskBlur",
       {[](const RenderTexture& s, RenderTexture& d, const Material& m) { BoxBlur(s, d, Radius(m), true, false); },
        [](const RenderTexture& s, RenderTexture& d, const Material& m) { BoxBlur(s, d, Radius(m), false, true); }}}};
  return shaders;
}

void SameSize(const RenderTexture& a, const RenderTexture& b) {
  if (a.width() != b.width() || a.height() != b.height())
    throw std::invalid_argument("post-processing needs targets of the same size");
}
}  // namespace

void PostProcess::Register(std::string shaderName, std::vector<Pass> passes) {
  Shaders()[std::move(shaderName)] = std::move(passes);
}

void PostProcess::Blit(const RenderTexture& source, RenderTexture& destination, const Material& material, int pass) {
  SameSize(source, destination);
  auto it = Shaders().find(material.shaderName());
  if (it == Shaders().end()) throw std::invalid_argument("no post-processing shader '" + material.shaderName() + "'");
  if (pass < 0 || static_cast<size_t>(pass) >= it->second.size())
    throw std::invalid_argument("shader '" + material.shaderName() + "' has no pass " + std::to_string(pass));
  if (source.width() == 0 || source.height() == 0) return;
  it->second[pass](source, destination, material);
}

void PostProcess::Copy(const RenderTexture& source, RenderTexture& destination) {
  SameSize(source, destination);
  destination.pixels() = source.pixels();
}

}  // namespace shell
