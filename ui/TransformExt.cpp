#include "ui/TransformExt.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/Log.h"
#include "platform/assets/Animation.h"
#include "platform/base/Format.h"
#include "platform/physics/Rigidbody.h"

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
template <class T>
T* NeedArg(T* p, const char* what) {
  if (!p) throw std::invalid_argument(std::string("null reference: ") + what + " is nil");
  return p;
}

// An argument reduced to one of the scalar kinds the conversions know.
struct Scalar {
  enum Kind { Null, Bool, Int, Real, Text, Other } kind = Other;
  bool b = false;
  int64_t i = 0;
  double d = 0;
  std::string s;
};

Scalar Read(const std::any& e) {
  Scalar v;
  if (!e.has_value() || e.type() == typeid(std::nullptr_t)) v.kind = Scalar::Null;
  else if (auto* b = std::any_cast<bool>(&e)) v.kind = Scalar::Bool, v.b = *b;
  else if (auto* i = std::any_cast<int32_t>(&e)) v.kind = Scalar::Int, v.i = *i;
  else if (auto* l = std::any_cast<int64_t>(&e)) v.kind = Scalar::Int, v.i = *l;
  else if (auto* u = std::any_cast<uint8_t>(&e)) v.kind = Scalar::Int, v.i = *u;
  else if (auto* d = std::any_cast<double>(&e)) v.kind = Scalar::Real, v.d = *d;
  else if (auto* f = std::any_cast<float>(&e)) v.kind = Scalar::Real, v.d = *f;
  else if (auto* s = std::any_cast<std::string>(&e)) v.kind = Scalar::Text, v.s = *s;
  else if (auto* c = std::any_cast<const char*>(&e)) v.kind = *c ? Scalar::Text : Scalar::Null, v.s = *c ? *c : "";
  return v;
}

// Whole numbers in [lo, hi]; reals round half to even.
template <class T>
bool ToWhole(const Scalar& v, T& out) {
  constexpr double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
  try {
    switch (v.kind) {
      case Scalar::Bool: out = v.b ? 1 : 0; return true;
      case Scalar::Int:
        if (double(v.i) < lo || double(v.i) > hi) return false;
        out = T(v.i);
        return true;
      case Scalar::Real: {
        double r = std::nearbyint(v.d);
        if (!std::isfinite(r) || r < lo || r > hi) return false;
        out = T(r);
        return true;
      }
      case Scalar::Text: {
        int64_t parsed = TransformExt::ToInt64(v.s);
        if (double(parsed) < lo || double(parsed) > hi) return false;
        out = T(parsed);
        return true;
      }
      default: return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

bool ToReal(const Scalar& v, double& out) {
  switch (v.kind) {
    case Scalar::Bool: out = v.b ? 1 : 0; return true;
    case Scalar::Int: out = double(v.i); return true;
    case Scalar::Real: out = v.d; return true;
    case Scalar::Text:
      try {
        out = v.s.empty() ? 0 : Parse<double>(v.s, "number");
        return !v.s.empty();
      } catch (const std::exception&) {
        return false;
      }
    default: return false;
  }
}
}  // namespace

void TransformExt::SetWidth(RectSize* r, float width) {
  Vector2 s = NeedArg(r, "rectTrans")->size();
  r->SetSize({width, s.y});
}
void TransformExt::SetHeight(RectSize* r, float height) {
  Vector2 s = NeedArg(r, "rectTrans")->size();
  r->SetSize({s.x, height});
}
bool TransformExt::HasRigidbody(SceneObject* gobj) { return NeedArg(gobj, "gobj")->GetComponent<Rigidbody>() != nullptr; }
bool TransformExt::HasAnimation(SceneObject* gobj) { return NeedArg(gobj, "gobj")->GetComponent<Animation>() != nullptr; }
void TransformExt::SetSpeed(Animation* anim, float newSpeed) {
  AnimationClip* clip = NeedArg(NeedArg(anim, "anim")->clip(), "the animation's default clip");
  NeedArg(anim->GetState(clip->name()), "the state of the default clip")->speed = newSpeed;
}

const std::any* TransformExt::ArgAt(const Args& openArgs, int offset, bool isLog) {
  if (offset < 0 || size_t(offset) >= openArgs.size()) {
    if (isLog) {
      std::string list = "[";
      for (size_t i = 0; i < openArgs.size(); ++i) list += (i ? ", " : "") + ArgText(openArgs[i]);
      Log::Error("[GetArg] {0} args - offset: {1}", list + "]", offset);
    }
    return nullptr;
  }
  const std::any& e = openArgs[size_t(offset)];
  return Read(e).kind == Scalar::Null ? nullptr : &e;
}

void TransformExt::BadArg(const std::any& element, const std::string& typeName) {
  Scalar v = Read(element);
  if (v.kind == Scalar::Text && v.s.empty()) return;
  Log::Error("[Error get from object[],  '{0}' change to type {1}", ArgText(element), typeName);
}

bool TransformExt::ConvertArg(const std::any& e, bool& out) {
  Scalar v = Read(e);
  switch (v.kind) {
    case Scalar::Bool: out = v.b; return true;
    case Scalar::Int: out = v.i != 0; return true;
    case Scalar::Real: out = v.d != 0; return true;
    case Scalar::Text: {
      std::string t;
      for (char c : v.s)
        if (c != ' ' && c != '\t') t += char(std::tolower(static_cast<unsigned char>(c)));
      if (t != "true" && t != "false") return false;
      out = t == "true";
      return true;
    }
    default: return false;
  }
}
bool TransformExt::ConvertArg(const std::any& e, uint8_t& out) { return ToWhole(Read(e), out); }
bool TransformExt::ConvertArg(const std::any& e, int32_t& out) { return ToWhole(Read(e), out); }
bool TransformExt::ConvertArg(const std::any& e, int64_t& out) { return ToWhole(Read(e), out); }
bool TransformExt::ConvertArg(const std::any& e, double& out) { return ToReal(Read(e), out); }
bool TransformExt::ConvertArg(const std::any& e, float& out) {
  double d;
  if (!ToReal(Read(e), d) || (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())) return false;
  out = float(d);
  return true;
}
bool TransformExt::ConvertArg(const std::any& e, std::string& out) {
  Scalar v = Read(e);
  if (v.kind == Scalar::Other || v.kind == Scalar::Null) return false;
  out = ArgText(e);
  return true;
}

std::string TransformExt::ArgText(const std::any& e) {
  Scalar v = Read(e);
  switch (v.kind) {
    case Scalar::Null: return "null";
    case Scalar::Bool: return v.b ? "True" : "False";
    case Scalar::Int: return std::to_string(v.i);
    case Scalar::Real: return FormatArg(v.d).ToString();
    case Scalar::Text: return v.s;
    default: return std::string("(") + e.type().name() + ")";
  }
}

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
