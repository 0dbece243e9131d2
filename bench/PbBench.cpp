// Throughput of the "pb" module: runs bench/pb/bench.lua (a game-like 5 KB message,
// encode and decode MB/s) in a Lua environment of the shell with "pb", then
// bench/pb/floor.lua, which times building the decoded tables alone through the C API.
// Usage: bench_PbBench [script.lua]   (default: both scripts)
#include <lua.hpp>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "lualib/pb/PbModule.h"
#include "platform/lua/LuaEnv.h"

namespace {

// A decoded table flattened into the calls that rebuild it.
struct Shape {
  struct Entry {
    int keyType;            // LUA_TNUMBER (array index or integer key) or LUA_TSTRING
    lua_Integer index = 0;  // integer key
    int keyRef = 0;         // string key: slot in the keys table
    int valueType;
    lua_Integer i = 0;
    lua_Number n = 0;
    bool isInt = false, b = false;
    std::string s;
    int child = -1;  // nested table
  };
  struct Table {
    int narr = 0, nrec = 0;
    std::vector<Entry> entries;
  };
  std::vector<Table> tables;
};

int Flatten(lua_State* L, int idx, Shape& shape, int keys, int& nkeys) {
  idx = lua_absindex(L, idx);
  int self = int(shape.tables.size());
  shape.tables.emplace_back();
  int narr = int(lua_rawlen(L, idx)), nrec = 0;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    Shape::Entry e;
    e.keyType = lua_type(L, -2);
    if (e.keyType == LUA_TNUMBER) {
      e.index = lua_tointeger(L, -2);
      if (e.index < 1 || e.index > narr) ++nrec;
    } else {
      ++nrec;
      lua_pushvalue(L, -2);
      lua_rawseti(L, keys, e.keyRef = ++nkeys);
    }
    e.valueType = lua_type(L, -1);
    switch (e.valueType) {
      case LUA_TNUMBER:
        e.isInt = lua_isinteger(L, -1);
        e.i = lua_tointeger(L, -1);
        e.n = lua_tonumber(L, -1);
        break;
      case LUA_TBOOLEAN: e.b = lua_toboolean(L, -1); break;
      case LUA_TSTRING: {
        size_t len;
        const char* s = lua_tolstring(L, -1, &len);
        e.s.assign(s, len);
        break;
      }
      case LUA_TTABLE: e.child = Flatten(L, -1, shape, keys, nkeys); break;
      default: break;
    }
    shape.tables[size_t(self)].entries.push_back(std::move(e));
    lua_pop(L, 1);
  }
  shape.tables[size_t(self)].narr = narr;
  shape.tables[size_t(self)].nrec = nrec;
  return self;
}

void Build(lua_State* L, const Shape& shape, int t, int keys) {
  const Shape::Table& table = shape.tables[size_t(t)];
  lua_createtable(L, table.narr, table.nrec);
  for (const Shape::Entry& e : table.entries) {
    const bool inArray = e.keyType == LUA_TNUMBER && e.index >= 1 && e.index <= table.narr;
    if (e.keyType == LUA_TSTRING) lua_rawgeti(L, keys, e.keyRef);
    else if (!inArray) lua_pushinteger(L, e.index);
    switch (e.valueType) {
      case LUA_TNUMBER:
        if (e.isInt) lua_pushinteger(L, e.i);
        else lua_pushnumber(L, e.n);
        break;
      case LUA_TBOOLEAN: lua_pushboolean(L, e.b); break;
      case LUA_TSTRING: lua_pushlstring(L, e.s.data(), e.s.size()); break;
      case LUA_TTABLE: Build(L, shape, e.child, keys); break;
      default: lua_pushnil(L); break;
    }
    if (inArray) lua_rawseti(L, -2, e.index);
    else lua_rawset(L, -3);
  }
}

// build_tables(t, n) -> CPU seconds spent building a copy of t n times.
int BuildTables(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_Integer n = luaL_checkinteger(L, 2);
  lua_settop(L, 1);
  lua_newtable(L);
  Shape shape;
  int nkeys = 0;
  Flatten(L, 1, shape, 2, nkeys);
  std::clock_t t0 = std::clock();
  for (lua_Integer i = 0; i < n; ++i) {
    Build(L, shape, 0, 2);
    lua_pop(L, 1);
  }
  lua_pushnumber(L, double(std::clock() - t0) / CLOCKS_PER_SEC);
  return 1;
}

int RunScript(const std::string& script) {
  shell::lua::LuaEnv env;  // the shell's Lua state: its allocator and collector
  lua_State* L = env.State();
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, luaopen_pb);
  lua_setfield(L, -2, "pb");
  lua_pushcfunction(L, luaopen_pb_buffer);
  lua_setfield(L, -2, "pbBuffer");
  lua_pop(L, 2);
  lua_register(L, "build_tables", BuildTables);
  lua_createtable(L, 1, 0);
  lua_pushstring(L, script.c_str());
  lua_rawseti(L, -2, 0);
  lua_setglobal(L, "arg");
  int rc = luaL_dofile(L, script.c_str());
  if (rc != LUA_OK) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
  lua_settop(L, 0);
  return rc == LUA_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return RunScript(argv[1]);
  std::string here = __FILE__;
  std::string dir = here.substr(0, here.find_last_of('/') + 1) + "pb/";
  int rc = RunScript(dir + "bench.lua");
  return rc ? rc : RunScript(dir + "floor.lua");
}
