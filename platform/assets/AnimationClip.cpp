#include "platform/assets/AnimationClip.h"

#include <cmath>

#include "platform/assets/AssetData.h"

namespace shell {

float AnimationClip::Evaluate(const Curve& c, float t) {
  if (c.keys.empty()) return 0;
  if (t <= c.keys.front().time) return c.keys.front().value;
  for (size_t i = 1; i < c.keys.size(); ++i) {
    const Key& a = c.keys[i - 1];
    const Key& b = c.keys[i];
    if (t <= b.time) {
      float span = b.time - a.time;
      return span > 0 ? a.value + (b.value - a.value) * ((t - a.time) / span) : b.value;
    }
  }
  return c.keys.back().value;
}

std::vector<uint8_t> AnimationClip::Encode() const {
  AssetDataWriter w;
  w.F32(length);
  w.F32(frameRate);
  w.U8(static_cast<uint8_t>(wrapMode));
  w.U32(static_cast<uint32_t>(curves.size()));
  for (const Curve& c : curves) {
    w.String(c.path);
    w.String(c.property);
    w.U32(static_cast<uint32_t>(c.keys.size()));
    for (const Key& k : c.keys) {
      w.F32(k.time);
      w.F32(k.value);
    }
  }
  return w.Take();
}

std::unique_ptr<AnimationClip> AnimationClip::Decode(const std::string& name, std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  auto clip = std::make_unique<AnimationClip>();
  clip->SetName(name);
  clip->length = r.F32();
  clip->frameRate = r.F32();
  if (!std::isfinite(clip->length) || clip->length < 0 || !std::isfinite(clip->frameRate) || clip->frameRate <= 0)
    throw AssetDataError("bad clip length or frame rate");
  uint8_t wrap = r.U8();
  if (wrap > 3) throw AssetDataError("bad wrap mode");
  clip->wrapMode = static_cast<WrapMode>(wrap);
  uint32_t n = r.Count(12);
  for (uint32_t i = 0; i < n; ++i) {
    Curve c;
    c.path = r.String();
    c.property = r.String();
    uint32_t k = r.Count(8);
    for (uint32_t j = 0; j < k; ++j) {
      float t = r.F32();
      float v = r.F32();
      if (!std::isfinite(t) || (!c.keys.empty() && t < c.keys.back().time))
        throw AssetDataError("curve keys out of order");
      c.keys.push_back({t, v});
    }
    clip->curves.push_back(std::move(c));
  }
  r.ExpectEnd();
  return clip;
}

}  // namespace shell
