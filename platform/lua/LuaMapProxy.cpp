#include "platform/lua/LuaMapProxy.h"

#include <exception>
#include <new>

#include "platform/lua/LuaClass.h"

namespace shell::lua {
namespace {

constexpr const char* kHolderMeta = "lumora.StringMapAccess";
constexpr const char* kMarker = "__lumora_stringmap";  // metatable field naming the holder

using Holder = std::shared_ptr<const StringMapAccess>;

const StringMapAccess& AccessAt(lua_State* L, int index) {
  return **static_cast<Holder*>(lua_touserdata(L, index));
}

int HolderGc(lua_State* L) {
  static_cast<Holder*>(lua_touserdata(L, 1))->~Holder();
  return 0;
}

// Runs `body` with the C++ objects of the call inside; a C++ exception becomes a Lua error
// raised once they are gone.
template <class F>
int Guarded(lua_State* L, F body) {
  std::string error;
  try {
    return body();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Raised from a message kept outside this frame: the longjmp skips our destructors.
  lua::detail::SetPending(std::move(error), true);
  return lua::detail::RaisePending(L);
}

int Index(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  return Guarded(L, [L] {
    size_t n = 0;
    const char* k = lua_tolstring(L, 2, &n);
    std::optional<std::string> v = AccessAt(L, lua_upvalueindex(1)).get(std::string(k, n));
    if (v) lua_pushlstring(L, v->data(), v->size());
    else lua_pushnil(L);
    return 1;
  });
}

int NewIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return luaL_error(L, "string keys only, got a %s key", luaL_typename(L, 2));
  const int t = lua_type(L, 3);
  if (t != LUA_TNIL && t != LUA_TSTRING && t != LUA_TNUMBER)
    return luaL_error(L, "string value expected, got %s", luaL_typename(L, 3));
  return Guarded(L, [L, t] {
    size_t kn = 0, vn = 0;
    const char* k = lua_tolstring(L, 2, &kn);
    std::optional<std::string> value;
    if (t != LUA_TNIL) {
      const char* v = lua_tolstring(L, 3, &vn);
      value.emplace(v, vn);
    }
    AccessAt(L, lua_upvalueindex(1)).set(std::string(k, kn), value);
    return 0;
  });
}

// Iterator over a snapshot {k1, v1, k2, v2, ...} (upvalue 1) at a position (upvalue 2).
int Next(lua_State* L) {
  lua_Integer pos = lua_tointeger(L, lua_upvalueindex(2)) + 1;
  if (lua_rawgeti(L, lua_upvalueindex(1), 2 * pos - 1) == LUA_TNIL) return 1;
  lua_rawgeti(L, lua_upvalueindex(1), 2 * pos);
  lua_pushinteger(L, pos);
  lua_replace(L, lua_upvalueindex(2));
  return 2;
}

int Pairs(lua_State* L) {
  return Guarded(L, [L] {
    auto entries = AccessAt(L, lua_upvalueindex(1)).entries();
    lua_createtable(L, static_cast<int>(entries.size() * 2), 0);
    lua_Integer i = 0;
    for (const auto& [k, v] : entries) {
      lua_pushlstring(L, k.data(), k.size());
      lua_rawseti(L, -2, ++i);
      lua_pushlstring(L, v.data(), v.size());
      lua_rawseti(L, -2, ++i);
    }
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &Next, 2);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
  });
}

// ---- views of maps whose values are not strings ----

constexpr const char* kAnyHolderMeta = "lumora.MapAccess";
constexpr const char* kAnyMarker = "__lumora_map";

using AnyHolder = std::shared_ptr<const MapAccess>;

const MapAccess& AnyAccessAt(lua_State* L, int index) { return **static_cast<AnyHolder*>(lua_touserdata(L, index)); }

int AnyHolderGc(lua_State* L) {
  static_cast<AnyHolder*>(lua_touserdata(L, 1))->~AnyHolder();
  return 0;
}

int AnyIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  return Guarded(L, [L] {
    size_t n = 0;
    const char* k = lua_tolstring(L, 2, &n);
    if (!AnyAccessAt(L, lua_upvalueindex(1)).push(L, std::string(k, n))) lua_pushnil(L);
    return 1;
  });
}

int AnyNewIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return luaL_error(L, "string keys only, got a %s key", luaL_typename(L, 2));
  return Guarded(L, [L] {
    size_t n = 0;
    const char* k = lua_tolstring(L, 2, &n);
    std::string key(k, n);
    try {
      AnyAccessAt(L, lua_upvalueindex(1)).set(L, key, 3);
    } catch (const ArgError& e) {
      throw Error("bad value for key '" + key + "' (" + e.what() + ")");
    }
    return 0;
  });
}

int AnyPairs(lua_State* L) {
  return Guarded(L, [L] {
    const MapAccess& access = AnyAccessAt(L, lua_upvalueindex(1));
    std::vector<std::string> keys = access.keys();
    lua_checkstack(L, 4);
    lua_createtable(L, static_cast<int>(keys.size() * 2), 0);
    lua_Integer i = 0;
    for (const std::string& k : keys) {
      if (!access.push(L, k)) continue;  // gone since the listing
      lua_pushlstring(L, k.data(), k.size());
      lua_rawseti(L, -3, ++i);
      lua_rawseti(L, -2, ++i);
    }
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &Next, 2);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
  });
}

}  // namespace

void PushMapProxy(lua_State* L, const std::shared_ptr<const MapAccess>& access) {
  if (!access) throw Error("a map view without access");
  lua_checkstack(L, 6);
  lua_newtable(L);  // the view itself stays empty
  lua_createtable(L, 0, 5);
  new (lua_newuserdatauv(L, sizeof(AnyHolder), 0)) AnyHolder(access);
  if (luaL_newmetatable(L, kAnyHolderMeta)) {
    lua_pushcfunction(L, &AnyHolderGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  const int holder = lua_gettop(L);
  lua_pushvalue(L, holder);
  lua_pushcclosure(L, &AnyIndex, 1);
  lua_setfield(L, -3, "__index");
  lua_pushvalue(L, holder);
  lua_pushcclosure(L, &AnyNewIndex, 1);
  lua_setfield(L, -3, "__newindex");
  lua_pushvalue(L, holder);
  lua_pushcclosure(L, &AnyPairs, 1);
  lua_setfield(L, -3, "__pairs");
  lua_setfield(L, -2, kAnyMarker);  // pops the holder
  lua_setmetatable(L, -2);
}

const MapAccess* MapAccessAt(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return nullptr;
  lua_pushstring(L, kAnyMarker);
  lua_rawget(L, -2);
  const MapAccess* access =
      lua_type(L, -1) == LUA_TUSERDATA && luaL_testudata(L, -1, kAnyHolderMeta) ? &AnyAccessAt(L, -1) : nullptr;
  lua_pop(L, 2);
  return access;
}

void PushStringMapProxy(lua_State* L, const StringMapProxy& proxy) {
  if (!proxy.access) throw Error("a map view without access");
  lua_checkstack(L, 6);
  lua_newtable(L);  // the view itself stays empty
  lua_createtable(L, 0, 5);
  new (lua_newuserdatauv(L, sizeof(Holder), 0)) Holder(proxy.access);
  if (luaL_newmetatable(L, kHolderMeta)) {
    lua_pushcfunction(L, &HolderGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  const int holder = lua_gettop(L);
  lua_pushvalue(L, holder);
  lua_pushcclosure(L, &Index, 1);
  lua_setfield(L, -3, "__index");
  lua_pushvalue(L, holder);
  lua_pushcclosure(L, &NewIndex, 1);
  lua_setfield(L, -3, "__newindex");
  lua_pushvalue(L, holder);
  lua_pushcclosure(L, &Pairs, 1);
  lua_setfield(L, -3, "__pairs");
  lua_setfield(L, -2, kMarker);  // pops the holder
  lua_setmetatable(L, -2);
}

StringMapEntries ReadStringMap(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE) detail::ThrowType(L, index, "table");
  StringMapEntries out;
  if (lua_getmetatable(L, index)) {
    lua_pushstring(L, kMarker);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
      const StringMapAccess& access = AccessAt(L, -1);
      lua_pop(L, 2);
      out.items = access.entries();
      return out;
    }
    lua_pop(L, 2);
  }
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TSTRING) {
      std::string what = "table of strings expected, got a " + detail::TypeNameAt(L, -2) + " key with a " +
                         detail::TypeNameAt(L, -1) + " value";
      lua_pop(L, 2);
      detail::ThrowArg(index, what);
    }
    size_t kn = 0, vn = 0;
    const char* k = lua_tolstring(L, -2, &kn);
    const char* v = lua_tolstring(L, -1, &vn);
    out.items.emplace_back(std::string(k, kn), std::string(v, vn));
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace shell::lua
