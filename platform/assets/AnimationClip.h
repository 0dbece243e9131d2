#pragma once
// An animation clip as a data record: float curves on properties of scene objects below the
// animated object, sampled by the animation player.
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace shell {

enum class WrapMode : uint8_t { Once = 0, Loop = 1, PingPong = 2, ClampForever = 3 };

class AnimationClip final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::AnimationClip;
  AssetKind kind() const override { return kKind; }

  struct Key {
    float time = 0, value = 0;
  };
  struct Curve {
    std::string path;      // "a/b" below the animated object ("" = the object itself)
    std::string property;  // e.g. "localPosition.x"
    std::vector<Key> keys; // by increasing time
  };
  float length = 0;
  float frameRate = 30;
  WrapMode wrapMode = WrapMode::Once;
  std::vector<Curve> curves;

  // Value of a curve at `time` (linear between keys, held outside them).
  static float Evaluate(const Curve& curve, float time);

  // Payload: f32 length, f32 frameRate, u8 wrap, u32 n curves { string path, string
  // property, u32 k keys { f32 time, f32 value } }. Decode throws AssetDataError.
  std::vector<uint8_t> Encode() const;
  static std::unique_ptr<AnimationClip> Decode(const std::string& name, std::span<const uint8_t> payload);
};

}  // namespace shell
