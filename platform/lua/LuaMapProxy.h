#pragma once
// Live script views of native maps from string to string that scripts fill in: the view is
// a table whose metatable reads and writes the native map, so `t[k]` reads it, `t[k] = v`
// writes it (nil removes the key) and `pairs(t)` walks the map's entries in the map's own
// order as they are when the walk starts. Views of maps with values of other script types
// follow below. Main thread only.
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

// ---- views of maps whose values are not strings ------------------------------------------
//
// The same live view for a native map from string keys to values of any script type
// (engine objects, shared objects, arrays of them). Values cross on the stack: `push`
// pushes the value under a key and returns true, or pushes nothing and returns false when
// there is none; `set` stores the value at stack index `index` (nil removes the key) and
// throws lua::ArgError for a value the map cannot hold. MakeMapAccess builds the three
// from typed functions.
struct MapAccess {
  std::function<std::vector<std::string>()> keys;
  std::function<bool(lua_State* L, const std::string& key)> push;
  std::function<void(lua_State* L, const std::string& key, int index)> set;
};

// A property result that scripts see as the live view of a map of V.
template <class V>
struct MapProxy {
  std::shared_ptr<const MapAccess> access;
};

// A whole map of V given by a script (a plain table with string keys, or a view): setters
// that replace the native map take this.
template <class V>
struct MapEntries {
  std::vector<std::pair<std::string, V>> items;
};

void PushMapProxy(lua_State* L, const std::shared_ptr<const MapAccess>& access);
// The access of the view at `index`, or null when the value is no such view.
const MapAccess* MapAccessAt(lua_State* L, int index);

// How a view's values are converted: as bound parameters and results are, and arrays of
// them as array tables.
template <class V>
struct MapValue {
  static void Push(lua_State* L, const V& v) { PushArg(L, v); }
  static V Get(lua_State* L, int i) {
    typename Param<V>::Held held = Param<V>::Get(L, i);
    return Param<V>::Pass(held);
  }
  static std::string Doc() {
    std::string d = Result<V>::Doc();
    if (!d.empty() && d.back() == '?') d.pop_back();
    return d;
  }
};
template <class E, class A>
struct MapValue<std::vector<E, A>> {
  static void Push(lua_State* L, const std::vector<E, A>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer k = 0;
    for (const E& e : v) {
      MapValue<E>::Push(L, e);
      lua_rawseti(L, -2, ++k);
    }
  }
  static std::vector<E, A> Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    if (lua_type(L, i) != LUA_TTABLE) detail::ThrowType(L, i, "table");
    std::vector<E, A> out;
    const lua_Unsigned n = lua_rawlen(L, i);
    for (lua_Unsigned k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, static_cast<lua_Integer>(k));
      try {
        out.push_back(MapValue<E>::Get(L, -1));
      } catch (const ArgError& e) {
        lua_pop(L, 1);
        detail::ThrowArg(i, "element [" + std::to_string(k) + "]: " + e.what(), e.kind());
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static std::string Doc() { return MapValue<E>::Doc() + "[]"; }
};

// An access over typed functions: `get` gives nullopt for a missing key; `set` receives
// nullopt for nil (remove the key).
template <class V>
std::shared_ptr<const MapAccess> MakeMapAccess(std::function<std::vector<std::string>()> keys,
                                               std::function<std::optional<V>(const std::string& key)> get,
                                               std::function<void(const std::string& key, std::optional<V> value)> set) {
  MapAccess a;
  a.keys = std::move(keys);
  a.push = [get = std::move(get)](lua_State* L, const std::string& key) {
    std::optional<V> v = get(key);
    if (!v) return false;
    MapValue<V>::Push(L, *v);
    return true;
  };
  a.set = [set = std::move(set)](lua_State* L, const std::string& key, int index) {
    if (lua_isnil(L, index)) set(key, std::nullopt);
    else set(key, MapValue<V>::Get(L, index));
  };
  return std::make_shared<const MapAccess>(std::move(a));
}

template <class V>
struct Stack<MapProxy<V>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = MapProxy<V>;
  static void Push(lua_State* L, const MapProxy<V>& v) { PushMapProxy(L, v.access); }
  static std::string Doc() { return "table<string, " + MapValue<V>::Doc() + ">"; }
};

template <class V>
struct Stack<MapEntries<V>> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = MapEntries<V>;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static MapEntries<V> Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    if (lua_type(L, i) != LUA_TTABLE) detail::ThrowType(L, i, "table");
    MapEntries<V> out;
    if (const MapAccess* view = MapAccessAt(L, i)) {
      for (const std::string& key : view->keys()) {
        if (!view->push(L, key)) continue;
        try {
          out.items.emplace_back(key, MapValue<V>::Get(L, -1));
        } catch (const ArgError& e) {
          lua_pop(L, 1);
          detail::ThrowArg(i, "field '" + key + "': " + e.what(), e.kind());
        }
        lua_pop(L, 1);
      }
      return out;
    }
    lua_pushnil(L);
    while (lua_next(L, i) != 0) {
      if (lua_type(L, -2) != LUA_TSTRING) {
        std::string what = "table with string keys expected, got a " + detail::TypeNameAt(L, -2) + " key";
        lua_pop(L, 2);
        detail::ThrowArg(i, what);
      }
      size_t n = 0;
      const char* k = lua_tolstring(L, -2, &n);
      std::string key(k, n);
      try {
        out.items.emplace_back(key, MapValue<V>::Get(L, -1));
      } catch (const ArgError& e) {
        lua_pop(L, 2);
        detail::ThrowArg(i, "field '" + key + "': " + e.what(), e.kind());
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static std::string Doc() { return "table<string, " + MapValue<V>::Doc() + ">"; }
};

}  // namespace shell::lua
