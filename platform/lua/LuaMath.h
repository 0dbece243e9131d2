#pragma once
// Small math values travel as Lua tables with named fields: Vector2 {x, y}, Vector3
// {x, y, z}, Quaternion {x, y, z, w}, Color {r, g, b, a}, Rect {x, y, width, height}.
// Tables pushed by native code carry the script-side metatable of their type (operators,
// methods), and any table with the number fields converts back.
#include <lua.hpp>

#include <string>

#include "platform/base/Math.h"
#include "platform/lua/LuaStack.h"

namespace shell::lua {

namespace detail {

struct FieldSpec {
  const char* name;
  float fallback;
  bool required;
};

// Reads number fields of the table at `index` (throws ArgError naming `type` and the field).
void GetFields(lua_State* L, int index, const char* type, const FieldSpec* specs, float* out, int count);
// Pushes a table with the fields and the metatable registered for `type`.
void PushFields(lua_State* L, const char* type, const FieldSpec* specs, const float* values, int count);
// Runs the script side of the math types in a new environment.
void InstallMath(lua_State* L);
// Annotation stubs of the math types for the API reference.
const char* MathApiDoc();

template <class T, int N>
struct FieldStack {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = T;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
};

}  // namespace detail

#define LUMORA_LUA_MATH_STACK(Type, N, ...)                                                   \
  template <>                                                                                 \
  struct Stack<Type, void> : detail::FieldStack<Type, N> {                                    \
    static constexpr detail::FieldSpec kSpecs[N] = {__VA_ARGS__};                             \
    static Type Get(lua_State* L, int i) {                                                    \
      float f[N];                                                                             \
      detail::GetFields(L, i, #Type, kSpecs, f, N);                                           \
      return FromArray(f);                                                                    \
    }                                                                                         \
    static void Push(lua_State* L, const Type& v) {                                           \
      float f[N];                                                                             \
      ToArray(v, f);                                                                          \
      detail::PushFields(L, #Type, kSpecs, f, N);                                             \
    }                                                                                         \
    static std::string Doc() { return #Type; }                                                \
    static Type FromArray(const float* f);                                                    \
    static void ToArray(const Type& v, float* f);                                             \
  };

LUMORA_LUA_MATH_STACK(Vector2, 2, {"x", 0, true}, {"y", 0, true})
LUMORA_LUA_MATH_STACK(Vector3, 3, {"x", 0, true}, {"y", 0, true}, {"z", 0, true})
LUMORA_LUA_MATH_STACK(Quaternion, 4, {"x", 0, true}, {"y", 0, true}, {"z", 0, true}, {"w", 1, true})
LUMORA_LUA_MATH_STACK(Color, 4, {"r", 0, true}, {"g", 0, true}, {"b", 0, true}, {"a", 1, false})
LUMORA_LUA_MATH_STACK(Rect, 4, {"x", 0, true}, {"y", 0, true}, {"width", 0, true}, {"height", 0, true})
#undef LUMORA_LUA_MATH_STACK

inline Vector2 Stack<Vector2, void>::FromArray(const float* f) { return {f[0], f[1]}; }
inline void Stack<Vector2, void>::ToArray(const Vector2& v, float* f) { f[0] = v.x, f[1] = v.y; }
inline Vector3 Stack<Vector3, void>::FromArray(const float* f) { return {f[0], f[1], f[2]}; }
inline void Stack<Vector3, void>::ToArray(const Vector3& v, float* f) { f[0] = v.x, f[1] = v.y, f[2] = v.z; }
inline Quaternion Stack<Quaternion, void>::FromArray(const float* f) { return {f[0], f[1], f[2], f[3]}; }
inline void Stack<Quaternion, void>::ToArray(const Quaternion& v, float* f) { f[0] = v.x, f[1] = v.y, f[2] = v.z, f[3] = v.w; }
inline Color Stack<Color, void>::FromArray(const float* f) { return {f[0], f[1], f[2], f[3]}; }
inline void Stack<Color, void>::ToArray(const Color& v, float* f) { f[0] = v.r, f[1] = v.g, f[2] = v.b, f[3] = v.a; }
inline Rect Stack<Rect, void>::FromArray(const float* f) { return {f[0], f[1], f[2], f[3]}; }
inline void Stack<Rect, void>::ToArray(const Rect& v, float* f) { f[0] = v.x, f[1] = v.y, f[2] = v.width, f[3] = v.height; }

// Ray {origin = Vector3, direction = Vector3}; the direction is normalised on the way in.
template <>
struct Stack<Ray, void> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = Ray;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static Ray Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    if (lua_type(L, i) != LUA_TTABLE) detail::ThrowType(L, i, "Ray");
    lua_getfield(L, i, "origin");
    lua_getfield(L, i, "direction");
    Ray r;
    try {
      r = Ray(Stack<Vector3>::Get(L, -2), Stack<Vector3>::Get(L, -1));
    } catch (...) {
      lua_pop(L, 2);
      detail::ThrowType(L, i, "Ray {origin: Vector3, direction: Vector3}");
    }
    lua_pop(L, 2);
    return r;
  }
  static void Push(lua_State* L, const Ray& r) {
    lua_createtable(L, 0, 2);
    Stack<Vector3>::Push(L, r.origin);
    lua_setfield(L, -2, "origin");
    Stack<Vector3>::Push(L, r.direction);
    lua_setfield(L, -2, "direction");
  }
  static std::string Doc() { return "Ray"; }
};

}  // namespace shell::lua
