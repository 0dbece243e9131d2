#include "platform/render/PostProcess.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace shell {
namespace {

// Box blur of the red channel of src along one axis, edges repeating the border pixel:
// horizontally into the red channel of dst (green and blue 0, alpha opaque), vertically
// into every channel. Both walk the rows in memory order, keeping running sums.
void BoxBlur(const RenderTexture& src, RenderTexture& dst, int radius, bool horizontal) {
  const int w = src.width(), h = src.height();
  const uint8_t* in = src.pixels().data();
  uint8_t* out = dst.pixels().data();
  const int window = 2 * radius + 1, half = window / 2;
  const size_t stride = 4 * static_cast<size_t>(w);
  // The rounded mean of every possible window sum, instead of a division per pixel.
  std::vector<uint8_t> mean(static_cast<size_t>(255 * window + 1));
  for (size_t sum = 0; sum < mean.size(); ++sum) mean[sum] = static_cast<uint8_t>((sum + half) / window);
  const uint8_t* meanOf = mean.data();
  if (horizontal) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* line = in + static_cast<size_t>(y) * stride;
      uint8_t* row = out + static_cast<size_t>(y) * stride;
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += line[4 * std::clamp(k, 0, w - 1)];
      for (int x = 0; x < w; ++x) {
        const int next = sum + line[4 * std::min(x + radius + 1, w - 1)] - line[4 * std::max(x - radius, 0)];
        uint8_t* p = row + 4 * x;
        p[0] = meanOf[sum];
        p[1] = p[2] = 0;
        p[3] = 255;
        sum = next;
      }
    }
    return;
  }
  std::vector<int> sums(static_cast<size_t>(w), 0);
  int* col = sums.data();
  for (int k = -radius; k <= radius; ++k) {
    const uint8_t* line = in + static_cast<size_t>(std::clamp(k, 0, h - 1)) * stride;
    for (int x = 0; x < w; ++x) col[x] += line[4 * x];
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* row = out + static_cast<size_t>(y) * stride;
    const uint8_t* add = in + static_cast<size_t>(std::min(y + radius + 1, h - 1)) * stride;
    const uint8_t* drop = in + static_cast<size_t>(std::max(y - radius, 0)) * stride;
    for (int x = 0; x < w; ++x) {
      const int sum = col[x];
      col[x] = sum + add[4 * x] - drop[4 * x];
      const uint8_t v = meanOf[sum];
      uint8_t* p = row + 4 * x;
      p[0] = p[1] = p[2] = p[3] = v;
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
       {[](const RenderTexture& s, RenderTexture& d, const Material& m) { BoxBlur(s, d, Radius(m), true); },
        [](const RenderTexture& s, RenderTexture& d, const Material& m) { BoxBlur(s, d, Radius(m), false); }}}};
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
