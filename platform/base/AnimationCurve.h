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
  const std::vector<Keyframe>& keys() const { return keys_; }
  void SetKeys(std::vector<Keyframe> keys) { keys_ = std::move(keys); }
  size_t length() const { return keys_.size(); }
  // The curve's value at `time`; 0 for a curve without keys.
  float Evaluate(float time) const;

 private:
  std::vector<Keyframe> keys_;  // in time order
};

}  // namespace shell
