#pragma once
// An animator controller as a data record: parameters, states playing clips, and the
// transitions between them with their conditions.
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace shell {

class AnimatorController final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::AnimatorController;
  AssetKind kind() const override { return kKind; }

  enum class ParameterType : uint8_t { Float = 0, Int = 1, Bool = 2, Trigger = 3 };
  enum class ConditionMode : uint8_t { If = 0, IfNot = 1, Greater = 2, Less = 3, Equals = 4, NotEqual = 5 };
  struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Float;
    float defaultValue = 0;
  };
  struct State {
    std::string name;
    std::string motion;  // animation clip name
    float speed = 1;
  };
  struct Transition {
    int32_t from = -1;  // state index; -1 = from any state
    int32_t to = 0;
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
  };
  std::vector<Parameter> parameters;
  std::vector<State> states;
  int32_t defaultState = -1;
  std::vector<Transition> transitions;

  // Payload: u32 n { string name, u8 type, f32 default }, u32 m { string name, string
  // motion, f32 speed }, i32 default state, u32 k { i32 from, i32 to, string parameter,
  // u8 mode, f32 threshold }. State indices are checked. Decode throws AssetDataError.
  std::vector<uint8_t> Encode() const;
  static std::unique_ptr<AnimatorController> Decode(const std::string& name, std::span<const uint8_t> payload);
};

}  // namespace shell
