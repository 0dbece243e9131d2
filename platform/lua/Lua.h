#pragma once
// The Lua bridge for binding files (<Class>_lua.cpp) and native code that calls Lua.
// See docs/LUA_BINDINGS.md.
#include "platform/lua/LuaClass.h"
#include "platform/lua/LuaEnv.h"
#include "platform/lua/LuaHandle.h"
#include "platform/lua/LuaStack.h"
