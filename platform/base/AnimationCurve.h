#pragma once
// A curve of keys (time, value, in-tangent, out-tangent), evaluated as a cubic Hermite
// spline between neighbouring keys and held at the first and last key outside them.
#include <cstddef>
#include <vector>

namespace shell {

struct Keyframe {
  float time = 0, value = 0, inTangent = 0, outTangent = 0;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {}
  // A straight line from (t0, v0) to (t1, v1): both keys carry the line's slope.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1) {
    float s = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return AnimationCurve({{t0, v0, s, s}, {t1, v1, s, s}});
  }
  // An S-curve from (t0, v0) to (t1, v1): flat tangents at both ends.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
  }
  const std::vector<Keyframe>& keys() const { return keys_; }
  void SetKeys(std::vector<Keyframe> keys) { keys_ = std::move(keys); }
  size_t length() const { return keys_.size(); }
  // The curve's value at `time`; 0 for a curve without keys.
  float Evaluate(float time) const;

 private:
  std::vector<Keyframe> keys_;  // in time order
};

}  // namespace shell
