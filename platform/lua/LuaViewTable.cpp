#include "platform/lua/LuaViewTable.h"

namespace shell::lua::view {
namespace {

// Iterator over a snapshot {k1, v1, k2, v2, ...} (upvalue 1) at a position (upvalue 2).
int Next(lua_State* L) {
  lua_Integer pos = lua_tointeger(L, lua_upvalueindex(2)) + 1;
  if (lua_rawgeti(L, lua_upvalueindex(1), 2 * pos - 1) == LUA_TNIL) return 1;
  lua_rawgeti(L, lua_upvalueindex(1), 2 * pos);
  lua_pushinteger(L, pos);
  lua_replace(L, lua_upvalueindex(2));
  return 2;
}

}  // namespace

int ReturnSnapshotIterator(lua_State* L) {
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, &Next, 2);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

namespace detail {

void WrapHolder(lua_State* L, const Kind& kind) {
  const int holder = lua_gettop(L);
  lua_newtable(L);  // the view itself stays empty
  lua_createtable(L, 0, 4);
  const std::pair<const char*, lua_CFunction> methods[] = {
      {"__index", kind.index}, {"__newindex", kind.newindex}, {"__pairs", kind.pairs}};
  for (const auto& [name, fn] : methods) {
    lua_pushvalue(L, holder);
    lua_pushcclosure(L, fn, 1);
    lua_setfield(L, -2, name);
  }
  lua_pushvalue(L, holder);
  lua_setfield(L, -2, kind.marker);
  lua_setmetatable(L, -2);
  lua_remove(L, holder);
}

const void* HolderAt(lua_State* L, int index, const Kind& kind) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return nullptr;
  lua_pushstring(L, kind.marker);
  lua_rawget(L, -2);
  const void* holder = luaL_testudata(L, -1, kind.holderMeta);
  lua_pop(L, 2);
  return holder;
}

}  // namespace detail
}  // namespace shell::lua::view
