/*
 * Picks conversions at compile time and carries calls in both directions across the Lua stack. For
 * a bound function, a parameter is read by Param::Get into a Held value and handed over by Pass;
 * Result::Push and then PushBack push what the script receives. Stack<T>::kValue decides the
 * route: value types go through Stack, while bound classes become boxes that refer to a native
 * object. In the other direction, LuaFunction::Call and the LuaTable accessors push with PushArg,
 * run protected and read back with ConvertResult. Held values must outlive the call, as Pass may
 * return a reference to them.
 */
#pragma once
// Conversions between C++ values and the Lua stack, chosen by template from C++ types.
//
//   Stack<T>    value types: integers (range-checked), float/double, bool, std::string,
//               std::string_view, const char*, byte arrays (std::vector<uint8_t>,
//               std::span<const uint8_t>: Lua strings), light userdata (void*, const
//               uint8_t*, ...), enums (integers), std::optional<T> (nil), std::vector<T>
//               (array tables), std::map/std::unordered_map<std::string, T> (tables),
//               LuaValue/LuaTable/LuaFunction handles, std::function callbacks.
//   Param<A>    how a declared parameter of a bound function is read: value types by value
//               or const&, Out<T>& / non-const T& of a value type (out: not passed, returned
//               after the result), InOut<T>& (passed and returned), bound objects as T*, T&,
//               Ref<T>, std::shared_ptr<T>, and lua_State* (the calling state, not passed).
//   Result<R>   how a result is pushed: value types, bound objects (T* and T& borrowed,
//               engine objects by handle, std::shared_ptr shared, std::unique_ptr and by
//               value owned by Lua), std::tuple (several results), Results (a list).
//
// Conversions only use raw Lua accesses, so they never run script code; a bad value
// throws lua::ArgError, which the binding's trampoline raises as a Lua error once every
// C++ object of the call is gone.
#include <lua.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/lua/LuaError.h"
#include "platform/lua/LuaHandle.h"
#include "platform/scene/Object.h"

namespace shell::lua {

struct ClassInfo;

// An out parameter: not passed by the script, returned after the function's result.
template <class T>
struct Out {
  T value{};
  Out& operator=(const T& v) { value = v; return *this; }
  Out& operator=(T&& v) { value = std::move(v); return *this; }
  T& operator*() { return value; }
  T* operator->() { return &value; }
};

// A ref parameter: passed by the script and returned after the function's result.
template <class T>
struct InOut {
  T value{};
  InOut& operator=(const T& v) { value = v; return *this; }
  InOut& operator=(T&& v) { value = std::move(v); return *this; }
  T& operator*() { return value; }
  T* operator->() { return &value; }
};

// Several results of one call, pushed one by one.
struct Results {
  std::vector<LuaValue> values;
};

// A class table passed by a script (e.g. GetComponent(Transform)).
struct ClassRef {
  const ClassInfo* cls = nullptr;
};

// Identity of a Lua function without holding it (for remove_X of events).
struct FunctionId {
  // An address to compare, not a reference: it does not keep the function alive, and Lua may reuse
  // the address after the function is collected.
  const void* id = nullptr;
};

// The bound class of T, set when its binding is declared; null when T is not bound.
template <class T>
inline const ClassInfo* gClassOf = nullptr;

// Most-derived bound class for a C++ dynamic type, or null.
const ClassInfo* FindClass(const std::type_info& type);

namespace detail {

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

std::string TypeNameAt(lua_State* L, int index);
[[noreturn]] void ThrowType(lua_State* L, int index, std::string_view expected);
[[noreturn]] void ThrowArg(int index, std::string text, ArgError::Kind kind = ArgError::Kind::Other);

// Says what keeps the object behind a box valid. Engine boxes hold a handle that is resolved on
// use; Owned ones have a destroy function in the object table; Shared ones keep a std::shared_ptr
// there. Borrowed ones have no slot unless the table already knows the pointer, so native code
// must keep the object alive.
enum class BoxKind : uint8_t { Engine, Owned, Shared, Borrowed };

const ClassInfo* RequireClass(const ClassInfo* cls, const std::type_info& type);
std::string ClassDocName(const ClassInfo* cls, const std::type_info& type);
std::string EnumDocName(const std::type_info& type);

void PushEngineObject(lua_State* L, Object* object, const ClassInfo* cls);
// `ptr` is the object as class `cls`; `destroy(owner)` releases an owned object.
void PushNativeObject(lua_State* L, const ClassInfo* cls, void* ptr, BoxKind kind, void (*destroy)(void*),
                      void* owner, std::shared_ptr<void> shared);
Object* ToEngineObject(lua_State* L, int index, const ClassInfo* want, bool nilOk);
void* ToNativeObject(lua_State* L, int index, const ClassInfo* want, bool nilOk);
std::shared_ptr<void> ToSharedObject(lua_State* L, int index, const ClassInfo* want, void** ptr);
bool IsObject(lua_State* L, int index, const ClassInfo* want, bool nilOk);
const ClassInfo* ToClassTable(lua_State* L, int index);

void PushFunction(lua_State* L, std::function<int(lua_State*)> fn);

// Named by size and sign, not by C++ type, so error texts read the same where long and long long
// are both 64 bits: each gives int64.
template <class T>
constexpr const char* IntegerName() {
  if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return "int8";
    else if constexpr (sizeof(T) == 2) return "int16";
    else if constexpr (sizeof(T) == 4) return "int32";
    else return "int64";
  } else {
    if constexpr (sizeof(T) == 1) return "uint8";
    else if constexpr (sizeof(T) == 2) return "uint16";
    else if constexpr (sizeof(T) == 4) return "uint32";
    else return "uint64";
  }
}

// 0 converted, 1 not a number, 2 no integer representation, 3 out of range.
template <class T>
int ToInteger(lua_State* L, int i, T& out) {
  // Works on real numbers; the numeric string "12" gives 1 here although Stack::Get accepts it.
  // That makes Is stricter than Get, so overloads taking a string and an integer stay apart.
  if (lua_type(L, i) != LUA_TNUMBER) return 1;
  lua_Integer v;
  if (lua_isinteger(L, i)) {
    v = lua_tointeger(L, i);
  } else {
    lua_Number d = lua_tonumber(L, i);
    // The upper bound is exclusive because 2^63 is exact as a double while 2^63 - 1 is not.
    // Writing the range as a negated condition also rejects NaN. So 3.0 converts to 3, while 3.5
    // and 1e30 give 2.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::floor(d)) return 2;
    v = static_cast<lua_Integer>(d);
  }
  if constexpr (std::is_signed_v<T>) {
    if (v < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
        v > static_cast<lua_Integer>(std::numeric_limits<T>::max()))
      return 3;
  } else {
    // A negative value is ruled out before the cast, which would turn -1 into 2^64 - 1 and let it
    // pass for uint64.
    if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())) return 3;
  }
  out = static_cast<T>(v);
  return 0;
}

template <class T>
struct IsStdVector : std::false_type {};
template <class T, class A>
struct IsStdVector<std::vector<T, A>> : std::true_type {};

}  // namespace detail

// Primary template: class types without a value conversion are bound objects.
template <class T, class Enable = void>
struct Stack {
  // Lets kValue be asked of a type that has no conversion. There is no Get or Push here, so using
  // such a type as a value fails to compile.
  static constexpr bool kValue = false;
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = T;
  static bool Is(lua_State* L, int i) {
    T v;
    return detail::ToInteger(L, i, v) == 0;
  }
  static T Get(lua_State* L, int i) {
    int ok = 0;
    lua_Integer n = lua_tointegerx(L, i, &ok);  // numbers and numeric strings, as the Lua library
    if (ok) {
      if constexpr (std::is_signed_v<T>) {
        if (n >= static_cast<lua_Integer>(std::numeric_limits<T>::min()) &&
            n <= static_cast<lua_Integer>(std::numeric_limits<T>::max()))
          return static_cast<T>(n);
      } else {
        if (n >= 0 && static_cast<uint64_t>(n) <= static_cast<uint64_t>(std::numeric_limits<T>::max()))
          return static_cast<T>(n);
      }
    }
    // Reached when the fast read failed or the value did not fit T. ToInteger then tells the cases
    // apart for the error text: 3.5 has no integer representation, 300 is out of range for uint8.
    T v{};
    switch (detail::ToInteger(L, i, v)) {
      case 0: return v;
      case 1: detail::ThrowType(L, i, "number");
      case 2: detail::ThrowArg(i, "number has no integer representation");
      default: detail::ThrowArg(i, std::string("number out of range for ") + detail::IntegerName<T>());
    }
  }
  static void Push(lua_State* L, T v) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
      // A uint64 above 2^63 - 1 would turn negative as a Lua integer, so it goes out as a float
      // and may be rounded: 2^64 - 1 arrives as 2^64.
      if (v > static_cast<T>(std::numeric_limits<lua_Integer>::max())) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
      }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
  static std::string Doc() { return "integer"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = T;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i) {
    int ok = 0;
    lua_Number v = lua_tonumberx(L, i, &ok);  // numbers and numeric strings, as the Lua library
    if (!ok) detail::ThrowType(L, i, "number");
    return static_cast<T>(v);
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static std::string Doc() { return "number"; }
};

template <>
struct Stack<bool> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = bool;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i) {
    // No truthiness here: nil, 0 and strings are errors, so a forgotten argument does not quietly
    // read as false.
    if (lua_type(L, i) != LUA_TBOOLEAN) detail::ThrowType(L, i, "boolean");
    return lua_toboolean(L, i) != 0;
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
  static std::string Doc() { return "boolean"; }
};

template <>
struct Stack<std::string> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = std::string;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int i) {
    size_t n = 0;
    // A number is turned into a string in its stack slot, so after this call the argument at i is
    // a string. The length is kept because Lua strings may contain zero bytes.
    const char* s = lua_tolstring(L, i, &n);  // strings and numbers, as the Lua library
    if (!s) detail::ThrowType(L, i, "string");
    return std::string(s, n);
  }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Doc() { return "string"; }
};

template <>
struct Stack<std::string_view> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = std::string_view;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  // The view points into the Lua string, so it is valid just while that string stays on the stack
  // or is otherwise reachable; a callee that keeps the text must copy it.
  static std::string_view Get(lua_State* L, int i) {
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    if (!s) detail::ThrowType(L, i, "string");
    return std::string_view(s, n);
  }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Doc() { return "string"; }
};

template <>
struct Stack<const char*> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = const char*;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static const char* Get(lua_State* L, int i) {
    const char* s = lua_tostring(L, i);
    // nil is an error and not a null pointer. Text after an embedded zero byte is lost to a callee
    // that reads a C string, as no length travels with the pointer.
    if (!s) detail::ThrowType(L, i, "string");
    return s;
  }
  static void Push(lua_State* L, const char* v) {
    if (v) lua_pushstring(L, v);
    else lua_pushnil(L);
  }
  static std::string Doc() { return "string"; }
};

template <>
struct Stack<std::vector<uint8_t>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = std::vector<uint8_t>;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::vector<uint8_t> Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TSTRING) detail::ThrowType(L, i, "string");
    size_t n = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(lua_tolstring(L, i, &n));
    return std::vector<uint8_t>(s, s + n);
  }
  static void Push(lua_State* L, const std::vector<uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static std::string Doc() { return "string"; }
};

template <>
struct Stack<std::span<const uint8_t>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = std::span<const uint8_t>;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::span<const uint8_t> Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TSTRING) detail::ThrowType(L, i, "string");
    size_t n = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(lua_tolstring(L, i, &n));
    return {s, n};
  }
  static void Push(lua_State* L, std::span<const uint8_t> v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static std::string Doc() { return "string"; }
};

// Native pointers to memory (void*, const uint8_t*, ...) travel as light userdata.
template <class T>
struct Stack<T*, std::enable_if_t<(std::is_void_v<T> || std::is_arithmetic_v<T>) &&
                                  !std::is_same_v<std::remove_cv_t<T>, char>>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = T*;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TLIGHTUSERDATA || lua_isnoneornil(L, i); }
  static T* Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    if (lua_type(L, i) != LUA_TLIGHTUSERDATA) detail::ThrowType(L, i, "lightuserdata");
    // Light userdata carries an address without a type, so a void* pushed earlier can be read here
    // as a const uint8_t*. The two sides must agree on what it points to.
    return static_cast<T*>(lua_touserdata(L, i));
  }
  static void Push(lua_State* L, T* v) {
    if (v) lua_pushlightuserdata(L, const_cast<void*>(static_cast<const void*>(v)));
    else lua_pushnil(L);
  }
  static std::string Doc() { return "lightuserdata"; }
};

template <>
struct Stack<std::nullptr_t> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = true;
  using Held = std::nullptr_t;
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
  static std::nullptr_t Get(lua_State*, int) { return nullptr; }
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
  static std::string Doc() { return "nil"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = T;
  static bool Is(lua_State* L, int i) { return Stack<U>::Is(L, i); }
  // The range check is that of the underlying type, not of the enumerators: for an enum over
  // uint8, 200 passes even when no enumerator has that value, and 256 is an error.
  static T Get(lua_State* L, int i) { return static_cast<T>(Stack<U>::Get(L, i)); }
  static void Push(lua_State* L, T v) { Stack<U>::Push(L, static_cast<U>(v)); }
  static std::string Doc() { return detail::EnumDocName(typeid(T)); }
};

template <class T>
struct Stack<std::optional<T>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = true;
  using Held = std::optional<T>;
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
  static std::optional<T> Get(lua_State* L, int i) {
    // nil is tested first, so an inner type that would reject nil is not asked. A value of the
    // wrong type is still an error and does not become an empty optional.
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return T(Stack<T>::Get(L, i));
  }
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) Stack<T>::Push(L, *v);
    else lua_pushnil(L);
  }
  static std::string Doc() { return Stack<T>::Doc() + "?"; }
};

template <class T, class A>
struct Stack<std::vector<T, A>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = std::vector<T, A>;
  // Looks at the table and not at its elements, so two overloads taking different vectors both
  // match a table and the earlier one is chosen; a bad element is found in Get.
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static Held Get(lua_State* L, int i) {
    // Made absolute because elements are pushed in the loop: a relative index of -1 would then
    // point to the element instead of the table.
    i = lua_absindex(L, i);
    if (lua_type(L, i) != LUA_TTABLE) detail::ThrowType(L, i, "table");
    Held out;
    // Raw length, so no __len runs. A table with holes has no single length in Lua; elements after
    // the border found here are not read.
    lua_Unsigned n = lua_rawlen(L, i);
    out.reserve(n);
    for (lua_Unsigned k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, static_cast<lua_Integer>(k));
      try {
        out.push_back(T(Stack<T>::Get(L, -1)));
      } catch (const ArgError& e) {
        // Rethrown with the index of the whole argument and the position put in the text, so a bad
        // third entry reads "element [3]: ..."; the error kind passes through unchanged.
        detail::ThrowArg(i, "element [" + std::to_string(k) + "]: " + e.what(), e.kind());
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const Held& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer k = 0;
    for (const auto& e : v) {
      Stack<T>::Push(L, e);
      lua_rawseti(L, -2, ++k);
    }
  }
  static std::string Doc() { return Stack<T>::Doc() + "[]"; }
};

namespace detail {
template <class M>
struct MapStack {
  using V = typename M::mapped_type;
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = M;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static M Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    if (lua_type(L, i) != LUA_TTABLE) ThrowType(L, i, "table");
    M out;
    lua_pushnil(L);
    while (lua_next(L, i) != 0) {
      // Number keys must be refused before lua_tolstring: it would convert the key in its stack
      // slot, and lua_next would then look for a key the table may not have.
      if (lua_type(L, -2) != LUA_TSTRING) ThrowArg(i, "table with string keys expected, got a " + TypeNameAt(L, -2) + " key");
      size_t n = 0;
      const char* k = lua_tolstring(L, -2, &n);
      try {
        out.emplace(std::string(k, n), V(Stack<V>::Get(L, -1)));
      } catch (const ArgError& e) {
        ThrowArg(i, "field '" + std::string(k, n) + "': " + e.what(), e.kind());
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const M& v) {
    lua_createtable(L, 0, static_cast<int>(v.size()));
    for (const auto& [k, e] : v) {
      lua_pushlstring(L, k.data(), k.size());
      Stack<V>::Push(L, e);
      lua_rawset(L, -3);
    }
  }
  static std::string Doc() { return "table<string, " + Stack<V>::Doc() + ">"; }
};
}  // namespace detail

template <class V, class C, class A>
struct Stack<std::map<std::string, V, C, A>> : detail::MapStack<std::map<std::string, V, C, A>> {};
template <class V, class H, class E, class A>
struct Stack<std::unordered_map<std::string, V, H, E, A>> : detail::MapStack<std::unordered_map<std::string, V, H, E, A>> {};

template <>
struct Stack<LuaValue> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = true;
  using Held = LuaValue;
  // Matches anything, nil included, and PickOverload takes the first match, so an overload with a
  // LuaValue parameter belongs after the more exact ones.
  static bool Is(lua_State*, int) { return true; }
  static LuaValue Get(lua_State* L, int i) { return LuaValue::FromStack(L, i); }
  static void Push(lua_State* L, const LuaValue& v) { v.Push(L); }
  static std::string Doc() { return "any"; }
};

template <>
struct Stack<LuaTable> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = LuaTable;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static LuaTable Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TTABLE) detail::ThrowType(L, i, "table");
    return LuaTable::FromStack(L, i);
  }
  static void Push(lua_State* L, const LuaTable& v) { v.Push(L); }
  static std::string Doc() { return "table"; }
};

template <>
struct Stack<LuaFunction> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = LuaFunction;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION; }
  static LuaFunction Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TFUNCTION) detail::ThrowType(L, i, "function");
    return LuaFunction::FromStack(L, i);
  }
  static void Push(lua_State* L, const LuaFunction& v) { v.Push(L); }
  static std::string Doc() { return "function"; }
};

template <>
struct Stack<ClassRef> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = ClassRef;
  // There is no Push in this specialization, so a class reference can be a parameter but not a
  // result.
  static bool Is(lua_State* L, int i) { return detail::ToClassTable(L, i) != nullptr; }
  static ClassRef Get(lua_State* L, int i) {
    const ClassInfo* c = detail::ToClassTable(L, i);
    if (!c) detail::ThrowType(L, i, "class table");
    return {c};
  }
  static std::string Doc() { return "table"; }
};

template <>
struct Stack<FunctionId> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = FunctionId;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION; }
  static FunctionId Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TFUNCTION) detail::ThrowType(L, i, "function");
    // The same Lua function gives the same pointer. Two closures made from the same source can
    // have different ones, so a script has to pass the very function it registered.
    return {lua_topointer(L, i)};
  }
  static std::string Doc() { return "function"; }
};

namespace detail {
template <class... A>
struct DocList {
  static std::string Join(const char* sep) {
    std::string out;
    ((out += (out.empty() ? "" : sep), out += Stack<Bare<A>>::Doc()), ...);
    return out;
  }
};
}  // namespace detail

// Lua functions as native callbacks; native callables pushed to Lua become functions.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = std::function<R(A...)>;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION; }
  static Held Get(lua_State* L, int i) {
    LuaFunction f = Stack<LuaFunction>::Get(L, i);
    // The callback holds a LuaFunction handle, so it keeps referring to the script function for as
    // long as the std::function lives. An error in the script reaches native code as a lua::Error
    // thrown from Call.
    return [f = std::move(f)](A... args) -> R { return f.template Call<R>(args...); };
  }
  // Defined further down, because it needs Result, which is not declared yet.
  static void Push(lua_State* L, const Held& fn);
  static std::string Doc() {
    std::string params;
    // For std::function<bool(int, std::string)> the text is "fun(p1: integer, p2: string):
    // boolean"; n numbers the parameters and also tells whether a comma is due.
    int n = 0;
    ((params += (n ? ", " : ""), params += "p" + std::to_string(++n) + ": " + Stack<detail::Bare<A>>::Doc()), ...);
    std::string out = "fun(" + params + ")";
    if constexpr (!std::is_void_v<R>) out += ": " + Stack<detail::Bare<R>>::Doc();
    return out;
  }
};

// ---- bound objects ----------------------------------------------------------------------

namespace detail {

// Decides between handle and raw pointer. T has to be a complete type wherever this is used, as
// std::is_base_of requires.
template <class T>
constexpr bool kIsEngine = std::is_base_of_v<Object, T>;

// Class types with their own Param or Result handling. Listing them keeps kIsObjectClass false, so
// the bound-object specializations do not also match, say, a std::shared_ptr parameter.
template <class T>
struct IsWrapper : std::false_type {};
template <class T>
struct IsWrapper<Ref<T>> : std::true_type {};
template <class T>
struct IsWrapper<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsWrapper<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsWrapper<Out<T>> : std::true_type {};
template <class T>
struct IsWrapper<InOut<T>> : std::true_type {};
template <class... T>
struct IsWrapper<std::tuple<T...>> : std::true_type {};
template <>
struct IsWrapper<Results> : std::true_type {};
template <>
struct IsWrapper<lua_State> : std::true_type {};

template <class T>
constexpr bool kIsObjectClass = std::is_class_v<T> && !Stack<T>::kValue && !IsWrapper<T>::value;

template <class T>
const ClassInfo* ClassFor() {
  return RequireClass(gClassOf<std::remove_cv_t<T>>, typeid(T));
}

template <class T>
void PushObjectPointer(lua_State* L, T* p, BoxKind kind, void (*destroy)(void*), void* owner,
                       std::shared_ptr<void> shared) {
  using B = std::remove_cv_t<T>;
  if (!p) {
    lua_pushnil(L);
    return;
  }
  if constexpr (kIsEngine<B>) {
    // Kind, destroy function and owner are dropped here: an engine object goes by handle, and its
    // lifetime is not tied to the box.
    PushEngineObject(L, const_cast<Object*>(static_cast<const Object*>(p)), ClassFor<B>());
  } else {
    const ClassInfo* cls = ClassFor<B>();
    void* raw = const_cast<void*>(static_cast<const void*>(p));
    if constexpr (std::is_polymorphic_v<B>) {
      const std::type_info& dyn = typeid(*p);
      // A pointer to a base is shown to scripts as the bound class of the real type. The address
      // has to change along with the class: dynamic_cast to void* gives the start of the complete
      // object, which may lie before the base part. When FindClass knows no class, both stay as
      // declared.
      if (dyn != typeid(B)) {
        if (const ClassInfo* d = FindClass(dyn)) {
          cls = d;
          raw = const_cast<void*>(dynamic_cast<const void*>(p));
        }
      }
    }
    PushNativeObject(L, cls, raw, kind, destroy, owner, std::move(shared));
  }
}

template <class T>
void PushBorrowed(lua_State* L, T* p) {
  // Nothing is registered to destroy the object, so native code must keep it alive while scripts
  // can reach the box.
  PushObjectPointer(L, p, BoxKind::Borrowed, nullptr, nullptr, nullptr);
}

template <class T>
void PushOwned(lua_State* L, std::unique_ptr<T> p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  static_assert(!kIsEngine<T>, "engine objects are owned by the scene, not by Lua");
  T* raw = p.get();
  // The object table takes ownership before anything else can fail.
  PushObjectPointer(L, raw, BoxKind::Owned, [](void* o) { delete static_cast<T*>(o); }, raw, nullptr);
  // The object table now has the delete function, so p gives up the pointer; without this the
  // object would be deleted twice.
  p.release();
}

template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  // Read before p is moved from. Converting to std::shared_ptr<void> keeps the original deleter,
  // so the object is still destroyed as its real type.
  T* raw = p.get();
  PushObjectPointer(L, raw, BoxKind::Shared, nullptr, nullptr,
                    std::shared_ptr<void>(std::const_pointer_cast<std::remove_cv_t<T>>(std::move(p))));
}

template <class T>
T* GetObject(lua_State* L, int i, bool nilOk) {
  using B = std::remove_cv_t<T>;
  // ToEngineObject returns an Object* to cast down from, ToNativeObject a void* that is already
  // the address as class B. Both have checked the class, so the casts need no test of their own.
  if constexpr (kIsEngine<B>) return static_cast<B*>(ToEngineObject(L, i, ClassFor<B>(), nilOk));
  else return static_cast<B*>(ToNativeObject(L, i, ClassFor<B>(), nilOk));
}

}  // namespace detail

// ---- parameters -------------------------------------------------------------------------

template <class A, class Enable = void>
struct Param;

// Value types by value or const reference.
template <class A>
struct Param<A, std::enable_if_t<Stack<detail::Bare<A>>::kValue &&
                                 !(std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)>> {
  using S = Stack<detail::Bare<A>>;
  // kConsumes tells whether the parameter uses up a script argument, kReturns whether PushBack
  // pushes a value after the result. For bool Find(int key, float& out), key consumes one argument
  // and out none, so a script passes one value and gets two back: the boolean and the number.
  static constexpr bool kConsumes = true;
  static constexpr bool kReturns = false;
  static constexpr bool kOptional = S::kOptional;
  using Held = typename S::Held;
  static bool Is(lua_State* L, int i) { return S::Is(L, i); }
  static Held Get(lua_State* L, int i) { return S::Get(L, i); }
  // A const reference is bound to the Held value, while a by-value parameter is moved out of it,
  // so Pass should be called once per Held.
  static A Pass(Held& h) {
    if constexpr (std::is_lvalue_reference_v<A>) return h;
    else return std::move(h);
  }
  static int PushBack(lua_State*, Held&) { return 0; }
  static std::string Doc() { return S::Doc(); }
};

// Non-const reference to a value type: an out parameter.
template <class T>
struct Param<T&, std::enable_if_t<Stack<T>::kValue && !std::is_const_v<T>>> {
  static constexpr bool kConsumes = false;
  static constexpr bool kReturns = true;
  static constexpr bool kOptional = true;
  using Held = T;
  static bool Is(lua_State*, int) { return true; }
  // There is no argument at i to read; the function starts with a value-initialized T.
  static Held Get(lua_State*, int) { return Held{}; }
  static T& Pass(Held& h) { return h; }
  static int PushBack(lua_State* L, Held& h) {
    Stack<T>::Push(L, h);
    return 1;
  }
  static std::string Doc() { return Stack<T>::Doc(); }
};

template <class T>
struct Param<Out<T>&> {
  static constexpr bool kConsumes = false;
  static constexpr bool kReturns = true;
  static constexpr bool kOptional = true;
  using Held = Out<T>;
  static bool Is(lua_State*, int) { return true; }
  static Held Get(lua_State*, int) { return Held{}; }
  static Out<T>& Pass(Held& h) { return h; }
  static int PushBack(lua_State* L, Held& h) {
    Stack<T>::Push(L, h.value);
    return 1;
  }
  static std::string Doc() { return Stack<T>::Doc(); }
};

template <class T>
struct Param<InOut<T>&> {
  static constexpr bool kConsumes = true;
  static constexpr bool kReturns = true;
  static constexpr bool kOptional = Stack<T>::kOptional;
  using Held = InOut<T>;
  static bool Is(lua_State* L, int i) { return Stack<T>::Is(L, i); }
  static Held Get(lua_State* L, int i) { return Held{T(Stack<T>::Get(L, i))}; }
  static InOut<T>& Pass(Held& h) { return h; }
  static int PushBack(lua_State* L, Held& h) {
    Stack<T>::Push(L, h.value);
    return 1;
  }
  static std::string Doc() { return Stack<T>::Doc(); }
};

template <>
struct Param<lua_State*> {
  static constexpr bool kConsumes = false;
  static constexpr bool kReturns = false;
  static constexpr bool kOptional = true;
  using Held = lua_State*;
  static bool Is(lua_State*, int) { return true; }
  // Passes the running state itself, which inside a coroutine is the coroutine's own state and not
  // the main one.
  static Held Get(lua_State* L, int) { return L; }
  static lua_State* Pass(Held h) { return h; }
  static int PushBack(lua_State*, Held) { return 0; }
  static std::string Doc() { return {}; }
};

// Bound objects by pointer (nil gives null).
template <class T>
struct Param<T*, std::enable_if_t<detail::kIsObjectClass<std::remove_cv_t<T>>>> {
  static constexpr bool kConsumes = true;
  static constexpr bool kReturns = false;
  static constexpr bool kOptional = false;
  using Held = T*;
  static bool Is(lua_State* L, int i) { return detail::IsObject(L, i, detail::ClassFor<std::remove_cv_t<T>>(), true); }
  // The last argument lets nil through as null, so a bound function taking a pointer must test it;
  // the reference version below passes false.
  static Held Get(lua_State* L, int i) { return detail::GetObject<T>(L, i, true); }
  static T* Pass(Held h) { return h; }
  static int PushBack(lua_State*, Held) { return 0; }
  static std::string Doc() { return detail::ClassDocName(gClassOf<std::remove_cv_t<T>>, typeid(T)) + "?"; }
};

template <class T>
struct Param<T* const, std::enable_if_t<detail::kIsObjectClass<std::remove_cv_t<T>>>> : Param<T*> {};

// Bound objects by reference or by value (nil is an error).
template <class A>
struct Param<A, std::enable_if_t<detail::kIsObjectClass<detail::Bare<A>> && !std::is_pointer_v<A>>> {
  using T = detail::Bare<A>;
  static constexpr bool kConsumes = true;
  static constexpr bool kReturns = false;
  static constexpr bool kOptional = false;
  using Held = T*;
  static bool Is(lua_State* L, int i) { return detail::IsObject(L, i, detail::ClassFor<T>(), false); }
  static Held Get(lua_State* L, int i) { return detail::GetObject<T>(L, i, false); }
  static A Pass(Held h) {
    // T& gives the function the script's own object, so its changes stay visible; a by-value
    // parameter copies it; T&& lets the function move out of it, after which the script still
    // holds the moved-from object.
    if constexpr (std::is_rvalue_reference_v<A>) return std::move(*h);
    else return *h;
  }
  static int PushBack(lua_State*, Held) { return 0; }
  static std::string Doc() { return detail::ClassDocName(gClassOf<T>, typeid(T)); }
};

template <class T>
struct Param<Ref<T>> {
  static constexpr bool kConsumes = true;
  static constexpr bool kReturns = false;
  static constexpr bool kOptional = false;
  using Held = Ref<T>;
  static bool Is(lua_State* L, int i) { return detail::IsObject(L, i, detail::ClassFor<T>(), true); }
  static Held Get(lua_State* L, int i) { return Ref<T>(detail::GetObject<T>(L, i, true)); }
  static Ref<T> Pass(Held h) { return h; }
  static int PushBack(lua_State*, Held) { return 0; }
  static std::string Doc() { return detail::ClassDocName(gClassOf<T>, typeid(T)) + "?"; }
};
template <class T>
struct Param<const Ref<T>&> : Param<Ref<T>> {};

template <class T>
struct Param<std::shared_ptr<T>> {
  static constexpr bool kConsumes = true;
  static constexpr bool kReturns = false;
  static constexpr bool kOptional = false;
  using Held = std::shared_ptr<T>;
  static bool Is(lua_State* L, int i) { return detail::IsObject(L, i, detail::ClassFor<std::remove_cv_t<T>>(), true); }
  static Held Get(lua_State* L, int i) {
    void* p = nullptr;
    std::shared_ptr<void> h = detail::ToSharedObject(L, i, detail::ClassFor<std::remove_cv_t<T>>(), &p);
    // The aliasing constructor shares ownership with h but points to p, so a T that is a base part
    // at another address still keeps the whole object alive. For nil both are empty and the result
    // is null.
    return std::shared_ptr<T>(std::move(h), static_cast<T*>(p));
  }
  static std::shared_ptr<T> Pass(Held& h) { return h; }
  static int PushBack(lua_State*, Held&) { return 0; }
  static std::string Doc() { return detail::ClassDocName(gClassOf<std::remove_cv_t<T>>, typeid(T)) + "?"; }
};
template <class T>
struct Param<const std::shared_ptr<T>&> : Param<std::shared_ptr<T>> {};

// ---- results ----------------------------------------------------------------------------

template <class R, class Enable = void>
struct Result;

template <>
struct Result<void> {
  static std::string Doc() { return {}; }
};

template <class R>
struct Result<R, std::enable_if_t<Stack<detail::Bare<R>>::kValue>> {
  static int Push(lua_State* L, const detail::Bare<R>& v) {
    Stack<detail::Bare<R>>::Push(L, v);
    return 1;
  }
  static std::string Doc() { return Stack<detail::Bare<R>>::Doc(); }
};

template <class T>
struct Result<T*, std::enable_if_t<detail::kIsObjectClass<std::remove_cv_t<T>>>> {
  static int Push(lua_State* L, T* p) {
    detail::PushBorrowed(L, p);
    return 1;
  }
  static std::string Doc() { return detail::ClassDocName(gClassOf<std::remove_cv_t<T>>, typeid(T)) + "?"; }
};

template <class T>
struct Result<T&, std::enable_if_t<detail::kIsObjectClass<std::remove_cv_t<T>>>> {
  static int Push(lua_State* L, T& r) {
    detail::PushBorrowed(L, &r);
    return 1;
  }
  static std::string Doc() { return detail::ClassDocName(gClassOf<std::remove_cv_t<T>>, typeid(T)); }
};

template <class T>
struct Result<T, std::enable_if_t<detail::kIsObjectClass<T> && !std::is_reference_v<T>>> {
  static int Push(lua_State* L, T&& v) {
    // The result is moved to the heap so that it outlives the call, and the object table deletes
    // it once its last box is released.
    detail::PushOwned(L, std::make_unique<T>(std::move(v)));
    return 1;
  }
  static int Push(lua_State* L, const T& v) {
    detail::PushOwned(L, std::make_unique<T>(v));
    return 1;
  }
  static std::string Doc() { return detail::ClassDocName(gClassOf<T>, typeid(T)); }
};

template <class T>
struct Result<Ref<T>> {
  static int Push(lua_State* L, const Ref<T>& r) {
    detail::PushBorrowed(L, r.Get());
    return 1;
  }
  static std::string Doc() { return detail::ClassDocName(gClassOf<T>, typeid(T)) + "?"; }
};

template <class T>
struct Result<std::shared_ptr<T>> {
  static int Push(lua_State* L, std::shared_ptr<T> p) {
    detail::PushShared(L, std::move(p));
    return 1;
  }
  static std::string Doc() { return detail::ClassDocName(gClassOf<std::remove_cv_t<T>>, typeid(T)) + "?"; }
};

template <class T>
struct Result<std::unique_ptr<T>> {
  static int Push(lua_State* L, std::unique_ptr<T> p) {
    detail::PushOwned(L, std::move(p));
    return 1;
  }
  static std::string Doc() { return detail::ClassDocName(gClassOf<T>, typeid(T)) + "?"; }
};

template <>
struct Result<Results> {
  static int Push(lua_State* L, const Results& r) {
    // Lua guarantees a C function 20 free stack slots, so a list of 30 results would overrun them
    // without this check. lua_checkstack reports failure by its result, which becomes a C++
    // exception.
    if (!lua_checkstack(L, static_cast<int>(r.values.size()) + 2)) throw Error("too many results");
    for (const auto& v : r.values) v.Push(L);
    return static_cast<int>(r.values.size());
  }
  static std::string Doc() { return "any..."; }
};

template <class... T>
struct Result<std::tuple<T...>> {
  static int Push(lua_State* L, std::tuple<T...>&& t) {
    // Each element pushes through its own Result and the counts are added, so a tuple of an int
    // and a Results of three values returns 4.
    return std::apply([L](auto&&... v) { return (0 + ... + Result<std::remove_cvref_t<decltype(v)>>::Push(L, std::move(v))); },
                      std::move(t));
  }
  static std::string Doc() {
    std::string out;
    ((out += (out.empty() ? "" : ", "), out += Result<T>::Doc()), ...);
    return out;
  }
};

// Pushes a native value given to a Lua call (value types, object pointers, shared objects).
template <class A>
int PushArg(lua_State* L, const A& a) {
  using B = detail::Bare<A>;
  // A string literal arrives as a reference to an array, which has no Stack conversion; "abc" is a
  // char[4] and goes out as three characters, up to its zero byte.
  if constexpr (std::is_array_v<B> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<B>>, char>) {
    lua_pushstring(L, a);
    return 1;
  } else if constexpr (Stack<B>::kValue) {
    Stack<B>::Push(L, a);
    return 1;
  } else if constexpr (std::is_pointer_v<B>) {
    detail::PushBorrowed(L, a);
    return 1;
  } else {
    // Bound objects by value, shared pointers and Results end here. The count matters for Results,
    // which may push none or several values.
    return Result<B>::Push(L, a);
  }
}

// ---- std::function pushed to Lua ----------------------------------------------------------

template <class R, class... A>
void Stack<std::function<R(A...)>>::Push(lua_State* L, const Held& fn) {
  if (!fn) {
    lua_pushnil(L);
    return;
  }
  // fn is captured by copy, so the Lua function stays valid after the caller's std::function is
  // gone.
  detail::PushFunction(L, [fn](lua_State* S) -> int {
    int i = 0;
    // Braces fix left-to-right evaluation, so ++i gives the arguments stack indices 1, 2, 3 in
    // order. args holds the converted values until the call below takes them.
    std::tuple<typename Stack<detail::Bare<A>>::Held...> args{Stack<detail::Bare<A>>::Get(S, ++i)...};
    (void)i;
    if constexpr (std::is_void_v<R>) {
      std::apply(fn, std::move(args));
      return 0;
    } else {
      return Result<R>::Push(S, std::apply(fn, std::move(args)));
    }
  });
}

// ---- handle templates ---------------------------------------------------------------------

namespace detail {
int PushTraceback(lua_State* L);  // pushes the message handler, returns its index
// The message handler of protected calls: the error message with a traceback.
int Traceback(lua_State* L);
// Runs lua_pcall with the handler at `handler`; on error pops everything above `base` and
// throws lua::Error.
void ProtectedCall(lua_State* L, int nargs, int nresults, int handler, int base);
// The error of a failed protected call (its message at the top): pops everything above
// `base` and throws it as lua::Error.
[[noreturn]] void ThrowCallError(lua_State* L, int base);
void ProtectedGet(lua_State* L, int table, int key);   // pushes table[key]
void ProtectedSet(lua_State* L, int table, int key, int value);

template <class R>
[[gnu::noinline]] R ConvertResultSlow(lua_State* L, int index) {
  // The index in an ArgError means nothing to the caller here, since the value is a result and not
  // an argument; it becomes an Error whose text says so.
  try {
    return R(Stack<Bare<R>>::Get(L, index));
  } catch (const ArgError& e) {
    throw Error(std::string("bad result of Lua function (") + e.what() + ")");
  }
}

// A result of a Lua function as R; numbers take a path without exception handling.
template <class R>
R ConvertResult(lua_State* L, int index) {
  // A value that fails here, such as a table, goes on to the slow version, which builds the error.
  // An int result also takes that path, because it needs the range check.
  if constexpr (std::is_floating_point_v<R>) {
    int ok = 0;
    lua_Number v = lua_tonumberx(L, index, &ok);
    if (ok) return static_cast<R>(v);
  } else if constexpr (std::is_same_v<R, lua_Integer>) {
    int ok = 0;
    lua_Integer v = lua_tointegerx(L, index, &ok);
    if (ok) return v;
  }
  return ConvertResultSlow<R>(L, index);
}

template <class Tuple, size_t... I>
Tuple ConvertResults(lua_State* L, int first, std::index_sequence<I...>) {
  // Each element reads its own index: with first = -3 three elements are at -3, -2 and -1, with
  // first = 6 at 6, 7 and 8.
  return Tuple(ConvertResult<std::tuple_element_t<I, Tuple>>(L, first + static_cast<int>(I))...);
}

template <class R>
struct CallResults {
  // lua_pcall is asked for exactly this many results: Lua drops extra ones and fills missing ones
  // with nil, so the fixed indices used afterwards exist.
  static constexpr int kCount = std::is_void_v<R> ? 0 : 1;
};
template <class... T>
struct CallResults<std::tuple<T...>> {
  static constexpr int kCount = sizeof...(T);
};

struct StackRestore {
  lua_State* L;
  int top;
  // Runs after the return value has been built, and also when a conversion throws, so the code in
  // between may leave values on the stack.
  ~StackRestore() { lua_settop(L, top); }
};
}  // namespace detail

template <class T>
T LuaValue::As() const {
  lua_State* L = LiveState();
  detail::StackRestore restore{L, lua_gettop(L)};
  Push(L);
  return detail::ConvertResult<T>(L, -1);
}

template <class T, class K>
T LuaTable::Get(const K& key) const {
  lua_State* L = LiveState();
  detail::StackRestore restore{L, lua_gettop(L)};
  Push(L);
  int t = lua_gettop(L);
  PushArg(L, key);
  // The table is at t and the key at t + 1, so the key has to push exactly one value; the result
  // lands on top.
  detail::ProtectedGet(L, t, t + 1);
  if constexpr (std::is_same_v<T, LuaValue>) {
    return LuaValue::FromStack(L, -1);
  } else {
    if constexpr (Stack<T>::kValue && !Stack<T>::kOptional) {
      if constexpr (std::is_same_v<T, LuaTable> || std::is_same_v<T, LuaFunction>) {
        // A missing field gives an empty handle for tables and functions. For other required
        // types, such as int, nil is an error; std::optional is the way to ask for a field that
        // may be absent.
        if (lua_isnil(L, -1)) return T();
      }
    }
    return detail::ConvertResult<T>(L, -1);
  }
}

template <class K, class V>
void LuaTable::Set(const K& key, const V& value) const {
  lua_State* L = LiveState();
  detail::StackRestore restore{L, lua_gettop(L)};
  Push(L);
  int t = lua_gettop(L);
  PushArg(L, key);
  PushArg(L, value);
  // A value that pushes nil, such as an empty std::optional, removes the field from a plain table,
  // as an assignment of nil does in Lua.
  detail::ProtectedSet(L, t, t + 1, t + 2);
}

namespace detail {
// Arguments whose push cannot fail and pushes exactly one value: numbers and booleans.
template <class... A>
constexpr bool kPlainArgs = ((std::is_arithmetic_v<Bare<A>>) && ...);

// Pops n values when it goes out of scope (a result conversion may throw).
struct StackPop {
  lua_State* L;
  int n;
  ~StackPop() { lua_pop(L, n); }
};
}  // namespace detail

// The call path is written out here rather than through ProtectedCall: it is the one
// native code takes for every script callback, so it does no more than the Lua API needs.
// With numbers and booleans for arguments, the stack is cleaned by counts, not by its top.
template <class R, class... A>
R LuaFunction::Call(const A&... args) const {
  const detail::RefSlot* slot = slot_.get();
  // LiveState throws when either test fails, so slot and its state are not null afterwards; in the
  // usual case it is not called at all.
  if (!slot || !slot->core->L) LiveState();  // throws
  detail::EnvCore& core = *slot->core;
  lua_State* L = core.L;
  constexpr int nres = detail::CallResults<R>::kCount;
  if constexpr (detail::kPlainArgs<A...>) {
    constexpr int nargs = static_cast<int>(sizeof...(A));
    if (!lua_checkstack(L, nargs + 4)) throw Error("Lua stack overflow");
    lua_pushcfunction(L, &detail::Traceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot->ref);
    (Stack<detail::Bare<A>>::Push(L, args), ...);
    // lua_pcall reports a script error by status instead of jumping out, so the count goes up and
    // down in pairs.
    ++core.running;
    // The handler lies below the function and its arguments: with two arguments they are at -1 and
    // -2, the function at -3 and the handler at -4, which is -(2 + 2).
    const int status = lua_pcall(L, nargs, nres, -(nargs + 2));
    --core.running;
    // On failure the handler and the message remain: from a depth of 5 they sit at 6 and 7, and 7
    // - 2 gives back 5.
    if (status != LUA_OK) detail::ThrowCallError(L, lua_gettop(L) - 2);
    // Declared before the conversion, so the stack is cleaned when ConvertResult throws as well.
    detail::StackPop pop{L, nres + 1};  // the results and the handler
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (nres == 1) {
      return detail::ConvertResult<R>(L, -1);
    } else {
      return detail::ConvertResults<R>(L, -nres, std::make_index_sequence<nres>{});
    }
  }
  // Arguments here may throw while being pushed or push several values, so the old top is recorded
  // and restored on both ways out.
  const int base = lua_gettop(L);
  detail::StackRestore restore{L, base};
  if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 4)) throw Error("Lua stack overflow");
  lua_pushcfunction(L, &detail::Traceback);
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot->ref);
  int nargs = (0 + ... + PushArg(L, args));
  ++core.running;
  const int status = lua_pcall(L, nargs, nres, base + 1);
  --core.running;
  if (status != LUA_OK) detail::ThrowCallError(L, base);
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (nres == 1) {
    // lua_pcall puts the results where the function was: the handler stays at base + 1 and the
    // first result is at base + 2.
    return detail::ConvertResult<R>(L, base + 2);
  } else {
    return detail::ConvertResults<R>(L, base + 2, std::make_index_sequence<nres>{});
  }
}

template <class... A>
std::vector<LuaValue> LuaFunction::CallMulti(const A&... args) const {
  lua_State* L = LiveState();
  int base = lua_gettop(L);
  detail::StackRestore restore{L, base};
  if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 4)) throw Error("Lua stack overflow");
  int handler = detail::PushTraceback(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  int nargs = (0 + ... + PushArg(L, args));
  detail::ProtectedCall(L, nargs, LUA_MULTRET, handler, base);
  std::vector<LuaValue> out;
  int top = lua_gettop(L);
  // With base 4 the handler is at 5; three results at 6 to 8 make top 8, and 8 - 4 - 1 = 3.
  out.reserve(static_cast<size_t>(top - base - 1));
  for (int i = base + 2; i <= top; ++i) out.push_back(LuaValue::FromStack(L, i));
  return out;
}

}  // namespace shell::lua

#include "platform/lua/LuaMath.h"
