#pragma once
// The "sqlite" Lua module: databases and prepared statements over SQLite, with the
// function names, result codes and return conventions scripts written for lsqlite3 expect.
#include <lua.hpp>

extern "C" int luaopen_lsqlite3(lua_State* L);
