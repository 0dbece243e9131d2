// Throughput of the "pb" module: runs bench/pb/bench.lua (a game-like 5 KB message,
// encode and decode MB/s) in a Lua state with the standard libraries and "pb".
// Usage: bench_PbBench [path/to/bench.lua]
#include <lua.hpp>

#include <cstdio>
#include <string>

#include "engine/lualib/pb.h"

int main(int argc, char** argv) {
  std::string script = argc > 1 ? argv[1] : [] {
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/') + 1) + "pb/bench.lua";
  }();
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, luaopen_pb);
  lua_setfield(L, -2, "pb");
  lua_pushcfunction(L, luaopen_pb_buffer);
  lua_setfield(L, -2, "pbBuffer");
  lua_pop(L, 2);
  lua_createtable(L, 1, 0);
  lua_pushstring(L, script.c_str());
  lua_rawseti(L, -2, 0);
  lua_setglobal(L, "arg");
  int rc = luaL_dofile(L, script.c_str());
  if (rc != LUA_OK) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
  lua_close(L);
  return rc == LUA_OK ? 0 : 1;
}
