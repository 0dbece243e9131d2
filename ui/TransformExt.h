#pragma once
// Single-axis placement, conversions and typed argument extraction for the scripts and
// native helpers. Stateless.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Transform.h"

namespace shell::Lumora::Extend {

class TransformExt {
 public:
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
  static Vector2 ToVector2(Vector3 v) { return {v.x, v.y}; }
  // 0 for null or empty text; otherwise the whole text must be a number in range
  // (std::invalid_argument or std::out_of_range otherwise).
  static uint8_t ToByte(const std::optional<std::string>& val);
  static int32_t ToInt32(const std::optional<std::string>& val);
  static int64_t ToInt64(const std::optional<std::string>& val);
  static float ToFloat(const std::optional<std::string>& val);
};

}  // namespace shell::Lumora::Extend
