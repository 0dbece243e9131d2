#include "platform/lua/LuaValueMap.h"

#include <exception>
#include <new>
#include <string>

#include "platform/lua/LuaClass.h"

namespace shell::lua {
namespace {

constexpr const char* kHolderMeta = "lumora.ValueMapAccess";
constexpr const char* kMarker = "__lumora_valuemap";  // metatable field naming the holder

using Holder = std::shared_ptr<const ValueMapAccess>;

const ValueMapAccess& AccessAt(lua_State* L, int index) { return **static_cast<Holder*>(lua_touserdata(L, index)); }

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
  detail::SetPending(std::move(error), true);
  return detail::RaisePending(L);
}

int Index(lua_State* L) {
  return Guarded(L, [L] {
    LuaValue value = AccessAt(L, lua_upvalueindex(1)).get(L, LuaValue::FromStack(L, 2));
    value.Push(L);
    return 1;
  });
}

int NewIndex(lua_State* L) {
  return Guarded(L, [L] {
    AccessAt(L, lua_upvalueindex(1)).set(L, LuaValue::FromStack(L, 2), LuaValue::FromStack(L, 3));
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
    const ValueEntries entries = AccessAt(L, lua_upvalueindex(1)).entries(L);
    lua_createtable(L, static_cast<int>(entries.size() * 2), 0);
    lua_Integer i = 0;
    for (const auto& [k, v] : entries) {
      if (k.IsNil()) continue;
      k.Push(L);
      lua_rawseti(L, -2, ++i);
      v.Push(L);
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

void PushValueMapProxy(lua_State* L, const ValueMapProxy& proxy) {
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

ValueEntries EntriesOf(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE) detail::ThrowType(L, index, "table");
  if (lua_getmetatable(L, index)) {
    lua_pushstring(L, kMarker);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
      const Holder access = *static_cast<Holder*>(lua_touserdata(L, -1));
      lua_pop(L, 2);
      return access->entries(L);
    }
    lua_pop(L, 2);
  }
  ValueEntries out;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    out.emplace_back(LuaValue::FromStack(L, -2), LuaValue::FromStack(L, -1));
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace shell::lua
