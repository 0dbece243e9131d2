#include "ui/TransformExt.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace shell::Lumora::Extend {
namespace {
Transform* Need(Transform* t) {
  if (!t) throw std::invalid_argument("null reference: the transform is nil");
  return t;
}
template <class T>
T Parse(const std::optional<std::string>& val, const char* type) {
  if (!val || val->empty()) return 0;
  std::string s = *val;
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  if (b == std::string::npos) throw std::invalid_argument(std::string("'") + s + "' is not a " + type);
  s = s.substr(b, e - b + 1);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  T out{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec == std::errc::result_out_of_range) throw std::out_of_range("'" + *val + "' is outside the range of " + type);
  if (ec != std::errc() || p != s.data() + s.size()) throw std::invalid_argument("'" + *val + "' is not a " + type);
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(out)) throw std::out_of_range("'" + *val + "' is outside the range of " + type);
  return out;
}
}  // namespace

void TransformExt::SetPositionX(Transform* t, float v) { Vector3 p = Need(t)->position(); p.x = v; t->SetPosition(p); }
void TransformExt::SetPositionY(Transform* t, float v) { Vector3 p = Need(t)->position(); p.y = v; t->SetPosition(p); }
void TransformExt::SetPositionZ(Transform* t, float v) { Vector3 p = Need(t)->position(); p.z = v; t->SetPosition(p); }
void TransformExt::SetLocalPositionX(Transform* t, float v) { Vector3 p = Need(t)->localPosition(); p.x = v; t->SetLocalPosition(p); }
void TransformExt::SetLocalPositionY(Transform* t, float v) { Vector3 p = Need(t)->localPosition(); p.y = v; t->SetLocalPosition(p); }
void TransformExt::SetLocalPositionZ(Transform* t, float v) { Vector3 p = Need(t)->localPosition(); p.z = v; t->SetLocalPosition(p); }
float TransformExt::GetPositionX(Transform* t) { return Need(t)->position().x; }
float TransformExt::GetPositionY(Transform* t) { return Need(t)->position().y; }
float TransformExt::GetPositionZ(Transform* t) { return Need(t)->position().z; }
float TransformExt::GetLocalPositionX(Transform* t) { return Need(t)->localPosition().x; }
float TransformExt::GetLocalPositionY(Transform* t) { return Need(t)->localPosition().y; }
float TransformExt::GetLocalPositionZ(Transform* t) { return Need(t)->localPosition().z; }
void TransformExt::SetLocalScale(Transform* t, Vector3 s) { Need(t)->SetLocalScale(s); }
void TransformExt::SetLocalScaleZero(Transform* t) { Need(t)->SetLocalScale({}); }
uint8_t TransformExt::ToByte(const std::optional<std::string>& v) { return Parse<uint8_t>(v, "byte"); }
int32_t TransformExt::ToInt32(const std::optional<std::string>& v) { return Parse<int32_t>(v, "32-bit integer"); }
int64_t TransformExt::ToInt64(const std::optional<std::string>& v) { return Parse<int64_t>(v, "64-bit integer"); }
float TransformExt::ToFloat(const std::optional<std::string>& v) { return Parse<float>(v, "number"); }

}  // namespace shell::Lumora::Extend
