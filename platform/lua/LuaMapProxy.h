#pragma once
// Live script views of native maps from string to string that scripts fill in: the view is
// a table whose metatable reads and writes the native map, so `t[k]` reads it, `t[k] = v`
// writes it (nil removes the key) and `pairs(t)` walks the map's entries in the map's own
// order as they are when the walk starts. Main thread only.
#include <lua.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/lua/LuaStack.h"

namespace shell::lua {

// How a view reaches its native map.
struct StringMapAccess {
  std::function<std::vector<std::pair<std::string, std::string>>()> entries;
  std::function<std::optional<std::string>(const std::string& key)> get;
  // nullopt removes the key.
  std::function<void(const std::string& key, const std::optional<std::string>& value)> set;
};

// A property result that scripts see as the live view.
struct StringMapProxy {
  std::shared_ptr<const StringMapAccess> access;
};

// A whole map given by a script (a plain table of strings, or a view): setters that
// replace the native map take this.
struct StringMapEntries {
  std::vector<std::pair<std::string, std::string>> items;
};

void PushStringMapProxy(lua_State* L, const StringMapProxy& proxy);
// Throws lua::ArgError for anything but a table of string keys and string values or a view.
StringMapEntries ReadStringMap(lua_State* L, int index);

template <>
struct Stack<StringMapProxy> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = StringMapProxy;
  static void Push(lua_State* L, const StringMapProxy& v) { PushStringMapProxy(L, v); }
  static std::string Doc() { return "table<string, string>"; }
};

template <>
struct Stack<StringMapEntries> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = StringMapEntries;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static StringMapEntries Get(lua_State* L, int i) { return ReadStringMap(L, i); }
  static std::string Doc() { return "table<string, string>"; }
};

}  // namespace shell::lua
