#include "platform/lua/LuaMapProxy.h"

#include <exception>
#include <new>

#include "platform/lua/LuaClass.h"
#include "platform/lua/LuaViewTable.h"

namespace shell::lua {
namespace {

constexpr const char* kHolderMeta = "lumora.StringMapAccess";
constexpr const char* kMarker = "__lumora_stringmap";  // metatable field naming the holder

const StringMapAccess& Access(lua_State* L) { return view::UpvalueAccess<StringMapAccess>(L); }

int Index(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  return view::Guarded(L, [L] {
    size_t n = 0;
    const char* k = lua_tolstring(L, 2, &n);
    std::optional<std::string> v = Access(L).get(std::string(k, n));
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
  return view::Guarded(L, [L, t] {
    size_t kn = 0, vn = 0;
    const char* k = lua_tolstring(L, 2, &kn);
    std::optional<std::string> value;
    if (t != LUA_TNIL) {
      const char* v = lua_tolstring(L, 3, &vn);
      value.emplace(v, vn);
    }
    Access(L).set(std::string(k, kn), value);
    return 0;
  });
}

int Pairs(lua_State* L) {
  return view::Guarded(L, [L] {
    auto entries = Access(L).entries();
    lua_createtable(L, static_cast<int>(entries.size() * 2), 0);
    lua_Integer i = 0;
    for (const auto& [k, v] : entries) {
      lua_pushlstring(L, k.data(), k.size());
      lua_rawseti(L, -2, ++i);
      lua_pushlstring(L, v.data(), v.size());
      lua_rawseti(L, -2, ++i);
    }
    return view::ReturnSnapshotIterator(L);
  });
}

const view::Kind kKind{kHolderMeta, kMarker, &Index, &NewIndex, &Pairs};

// ---- views of maps whose values are not strings ----

constexpr const char* kAnyHolderMeta = "lumora.MapAccess";
constexpr const char* kAnyMarker = "__lumora_map";

const MapAccess& AnyAccess(lua_State* L) { return view::UpvalueAccess<MapAccess>(L); }

int AnyIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  return view::Guarded(L, [L] {
    size_t n = 0;
    const char* k = lua_tolstring(L, 2, &n);
    if (!AnyAccess(L).push(L, std::string(k, n))) lua_pushnil(L);
    return 1;
  });
}

int AnyNewIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return luaL_error(L, "string keys only, got a %s key", luaL_typename(L, 2));
  return view::Guarded(L, [L] {
    size_t n = 0;
    const char* k = lua_tolstring(L, 2, &n);
    std::string key(k, n);
    try {
      AnyAccess(L).set(L, key, 3);
    } catch (const ArgError& e) {
      throw Error("bad value for key '" + key + "' (" + e.what() + ")");
    }
    return 0;
  });
}

int AnyPairs(lua_State* L) {
  return view::Guarded(L, [L] {
    const MapAccess& access = AnyAccess(L);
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
    return view::ReturnSnapshotIterator(L);
  });
}

const view::Kind kAnyKind{kAnyHolderMeta, kAnyMarker, &AnyIndex, &AnyNewIndex, &AnyPairs};

}  // namespace

void PushMapProxy(lua_State* L, const std::shared_ptr<const MapAccess>& access) {
  if (!access) throw Error("a map view without access");
  view::Push(L, access, kAnyKind);
}

const MapAccess* MapAccessAt(lua_State* L, int index) {
  // The holder userdata lives as long as the view's metatable holds it, and so the access.
  const void* holder = view::detail::HolderAt(L, index, kAnyKind);
  return holder ? static_cast<const std::shared_ptr<const MapAccess>*>(holder)->get() : nullptr;
}

void PushStringMapProxy(lua_State* L, const StringMapProxy& proxy) {
  if (!proxy.access) throw Error("a map view without access");
  view::Push(L, proxy.access, kKind);
}

StringMapEntries ReadStringMap(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE) detail::ThrowType(L, index, "table");
  StringMapEntries out;
  if (const auto access = view::AccessOf<StringMapAccess>(L, index, kKind)) {
    out.items = access->entries();
    return out;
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
