#pragma once
// Single-axis placement, conversions and typed argument extraction for the scripts and
// native helpers. Stateless.
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/RectSize.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

namespace shell {
class Animation;
}

namespace shell::Lumora::Extend {

class TransformExt {
 public:
  // An argument array: texts, numbers, booleans, anything else; an empty value is null.
  using Args = std::vector<std::any>;

  // One component of the rectangle's size, keeping the other.
  static void SetWidth(RectSize* rectTrans, float width);
  static void SetHeight(RectSize* rectTrans, float height);
  static void SetPositionX(Transform* t, float v);
  static void SetPositionY(Transform* t, float v);
  static void SetPositionZ(Transform* t, float v);
  static void SetLocalPositionX(Transform* t, float v);
  static void SetLocalPositionY(Transform* t, float v);
  static void SetLocalPositionZ(Transform* t, float v);
  static float GetPositionX(Transform* t);
  static float GetPositionY(Transform* t);
  static float GetPositionZ(Transform* t);
  static float GetLocalPositionX(Transform* t);
  static float GetLocalPositionY(Transform* t);
  static float GetLocalPositionZ(Transform* t);
  static void SetLocalScale(Transform* t, Vector3 newScale);
  static void SetLocalScaleZero(Transform* t);
  static bool HasRigidbody(SceneObject* gobj);
  static bool HasAnimation(SceneObject* gobj);
  // Playback speed of the animation's default clip (a null-reference error without one).
  static void SetSpeed(Animation* anim, float newSpeed);
  static Vector2 ToVector2(Vector3 v) { return {v.x, v.y}; }
  // 0 for null or empty text; otherwise the whole text must be a number in range
  // (std::invalid_argument or std::out_of_range otherwise).
  static uint8_t ToByte(const std::optional<std::string>& val);
  static int32_t ToInt32(const std::optional<std::string>& val);
  static int64_t ToInt64(const std::optional<std::string>& val);
  static float ToFloat(const std::optional<std::string>& val);

  // The element at `offset` converted to T (numbers, booleans and texts convert among each
  // other as the To* parsers do; other types must match exactly). Never fails: past the end
  // (logged when isLog), a null element, or a failed conversion (logged unless the element
  // is empty text) give T's default value.
  template <class T>
  static T Get(const Args& openArgs, int offset, bool isLog = false) {
    const std::any* e = ArgAt(openArgs, offset, isLog);
    if (!e) return T{};
    if (const T* exact = std::any_cast<T>(e)) return *exact;
    if constexpr (requires(T& out) { ConvertArg(*e, out); }) {
      T out{};
      if (ConvertArg(*e, out)) return out;
    }
    BadArg(*e, ArgTypeName(static_cast<const T*>(nullptr)));
    return T{};
  }

  // The element at `offset`, or null when it is null or past the end (logged when isLog).
  static const std::any* ArgAt(const Args& openArgs, int offset, bool isLog);
  // Writes the conversion error, unless the element is empty text.
  static void BadArg(const std::any& element, const std::string& typeName);
  // Standard conversions; false when the element does not convert.
  static bool ConvertArg(const std::any& e, bool& out);
  static bool ConvertArg(const std::any& e, uint8_t& out);
  static bool ConvertArg(const std::any& e, int32_t& out);
  static bool ConvertArg(const std::any& e, int64_t& out);
  static bool ConvertArg(const std::any& e, float& out);
  static bool ConvertArg(const std::any& e, double& out);
  static bool ConvertArg(const std::any& e, std::string& out);
  // Text of an element for messages ("null" for an empty value).
  static std::string ArgText(const std::any& e);

 private:
  template <class T>
  static std::string ArgTypeName(const T*) {
    if constexpr (std::is_same_v<T, bool>) return "bool";
    else if constexpr (std::is_same_v<T, uint8_t>) return "byte";
    else if constexpr (std::is_same_v<T, int32_t>) return "int32";
    else if constexpr (std::is_same_v<T, int64_t>) return "int64";
    else if constexpr (std::is_same_v<T, float>) return "float";
    else if constexpr (std::is_same_v<T, double>) return "double";
    else if constexpr (std::is_same_v<T, std::string>) return "string";
    else return typeid(T).name();
  }
};

}  // namespace shell::Lumora::Extend
