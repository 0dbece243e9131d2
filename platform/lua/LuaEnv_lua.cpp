#include "platform/lua/Lua.h"

namespace shell::lua {

LUMORA_LUA_BINDING(LuaEnv) {
  Class<LuaEnv>("LuaEnv", "A Lua environment")
      .Method("Tick", &LuaEnv::Tick, "Releases native objects Lua no longer references")
      .Method("FullGc", &LuaEnv::FullGc)
      .Property("ObjectCount", &LuaEnv::ObjectCount, "Native objects kept for Lua")
      .Property("Generation", &LuaEnv::Generation);
}

}  // namespace shell::lua
