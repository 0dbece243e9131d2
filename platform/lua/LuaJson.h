#pragma once
// Decoded JSON trees (nlohmann::json or its ordered form) as Lua values: objects become
// tables keyed by member name, arrays sequences, null nil. Nesting deeper than kMaxJsonDepth
// is refused with a lua::Error rather than followed, so data from outside cannot exhaust
// the C or the Lua stack.
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "platform/lua/LuaError.h"
#include "platform/lua/LuaHandle.h"

namespace shell::lua {

inline constexpr int kMaxJsonDepth = 100;

// Pushes one value for `j`. Throws lua::Error (leaving what it pushed so far) for nesting
// beyond kMaxJsonDepth or when the Lua stack cannot grow.
template <class J>
void PushJson(lua_State* L, const J& j, int depth = 0) {
  if (depth > kMaxJsonDepth)
    throw Error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  if (!lua_checkstack(L, 3)) throw Error("Lua stack overflow while converting JSON");
  if (j.is_object()) {
    lua_createtable(L, 0, static_cast<int>(j.size()));
    for (auto it = j.begin(); it != j.end(); ++it) {
      lua_pushlstring(L, it.key().data(), it.key().size());
      PushJson(L, it.value(), depth + 1);
      lua_rawset(L, -3);
    }
  } else if (j.is_array()) {
    lua_createtable(L, static_cast<int>(j.size()), 0);
    lua_Integer i = 1;
    for (const auto& e : j) {
      PushJson(L, e, depth + 1);
      lua_rawseti(L, -2, i++);
    }
  } else if (j.is_string()) {
    const auto& s = j.template get_ref<const std::string&>();
    lua_pushlstring(L, s.data(), s.size());
  } else if (j.is_boolean()) {
    lua_pushboolean(L, j.template get<bool>());
  } else if (j.is_number_unsigned() && j.template get<uint64_t>() > uint64_t(INT64_MAX)) {
    lua_pushnumber(L, static_cast<double>(j.template get<uint64_t>()));
  } else if (j.is_number_integer()) {
    lua_pushinteger(L, j.template get<lua_Integer>());
  } else if (j.is_number()) {
    lua_pushnumber(L, j.template get<double>());
  } else {
    lua_pushnil(L);
  }
}

// The tree as an owning Lua value.
template <class J>
LuaValue JsonValue(lua_State* L, const J& j) {
  const int top = lua_gettop(L);
  try {
    PushJson(L, j);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  LuaValue v = LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

// The Lua value at `index` as JSON: a table with only the keys 1..n is an array, one with
// string keys an object (an empty table is an empty object); strings, numbers, booleans and
// nil convert as themselves. Throws lua::Error for other values or keys, and for nesting
// beyond kMaxJsonDepth (a table that contains itself is such nesting).
template <class J>
J LuaToJson(lua_State* L, int index, int depth = 0) {
  index = lua_absindex(L, index);
  if (depth > kMaxJsonDepth)
    throw Error("table nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  switch (lua_type(L, index)) {
    case LUA_TNIL: return J();
    case LUA_TBOOLEAN: return J(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) return J(static_cast<int64_t>(lua_tointeger(L, index)));
      return J(static_cast<double>(lua_tonumber(L, index)));
    case LUA_TSTRING: {
      size_t n = 0;
      const char* t = lua_tolstring(L, index, &n);
      return J(std::string(t, n));
    }
    case LUA_TTABLE: break;
    default: throw Error(std::string("a ") + luaL_typename(L, index) + " has no JSON form");
  }
  if (!lua_checkstack(L, 3)) throw Error("Lua stack overflow while converting to JSON");
  const lua_Unsigned n = lua_rawlen(L, index);
  size_t keys = 0;
  bool stringKeys = true;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    ++keys;
    stringKeys = stringKeys && lua_type(L, -2) == LUA_TSTRING;
    lua_pop(L, 1);
  }
  if (n > 0 && keys == n) {
    J out = J::array();
    for (lua_Unsigned i = 1; i <= n; ++i) {
      lua_rawgeti(L, index, static_cast<lua_Integer>(i));
      J e = LuaToJson<J>(L, -1, depth + 1);
      lua_pop(L, 1);
      out.push_back(std::move(e));
    }
    return out;
  }
  if (!stringKeys) throw Error("a table with keys other than strings or 1..n has no JSON form");
  J out = J::object();
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    size_t kn = 0;
    const char* k = lua_tolstring(L, -2, &kn);
    J e = LuaToJson<J>(L, -1, depth + 1);
    lua_pop(L, 1);
    out[std::string(k, kn)] = std::move(e);
  }
  return out;
}

}  // namespace shell::lua
