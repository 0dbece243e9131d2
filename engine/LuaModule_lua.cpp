#include "engine/LuaModule.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(LuaModule) {
  using M = LuaModule;
  using lua::LuaValue;
  lua::Class<LuaModule>("LuaModule", "The host of the Lua environment")
      .StaticProperty("Instance", [] { return &LuaModule::Instance(); })
      .Property("_luaEnv", &M::luaEnv, "The environment, or nil")
      .Field("INTERVAL_GC_TIME", &M::INTERVAL_GC_TIME, "Seconds of engine time between clean-up ticks")
      .StaticProperty("mainThreadId", [] { return M::mainThreadId.load(); }, [](int id) { M::mainThreadId = id; },
                      "Thread number of the environment's creator; 0 before")
      .Method("InitEnv", &M::InitEnv, "Creates the environment if there is none")
      .Static("ReCreate", &M::ReCreate, "Replaces the environment with a new one")
      .Method("DisposeEnv", &M::DisposeEnv, "Disposes the environment, or reports the Lua functions native code holds")
      .Method("SetMaxCheckPerTick", &M::SetMaxCheckPerTick, "(count) Native objects examined per clean-up tick")
      .Method("IsMainThread", &M::IsMainThread)
      .Method("DoString", &M::DoString, "(luaScript) Runs a chunk; errors are logged")
      .Method("DoFile", &M::DoFile, "(fileName) Runs \"return require \" .. fileName; errors propagate")
      .Method("CallScript", &M::CallScript, "(path) require(path)")
      .Method("Import", &M::Import, "(fileName) require(fileName)")
      .Method("CreateByNew", [](M& m, std::string_view path, const LuaValue& target) { return m.CreateByNew(path, target); },
              "(luaPath, target) The module's New(target) when it returns a table")
      .Method("ExecuteScript",
              static_cast<bool (M::*)(std::string_view, std::span<const uint8_t>, LuaValue&)>(&M::ExecuteScript),
              "(path, scriptCode, ret) Runs code as a chunk named path; ret is its result or result list")
      .Method("HasScript", &M::HasScript, "(scriptRelativePath)")
      .Method("GetLuaTable", &M::GetLuaTable, "(tablePath) The global table, or the table in a global")
      .Method("LuaCall", [](M& m, std::string_view t, std::string_view f) { m.LuaCall(t, f); }, "(tablePath, funcName)")
      .Method("LuaCall", [](M& m, std::string_view t, std::string_view f, const LuaValue& a) { m.LuaCall(t, f, a); })
      .Method("LuaCall", [](M& m, std::string_view t, std::string_view f, const LuaValue& a, const LuaValue& b) {
        m.LuaCall(t, f, a, b);
      })
      .Method("LuaCall",
              [](M& m, std::string_view t, std::string_view f, const LuaValue& a, const LuaValue& b, const LuaValue& c) {
                m.LuaCall(t, f, a, b, c);
              },
              "(tablePath, funcName, a, b, c)")
      .Method("OnUpdate", &M::OnUpdate, "The per-frame hook: clean-up tick and the global OnUpdate")
      .Static("CustomLoader", [](lua::InOut<std::string>& path) { return LuaModule::CustomLoader(path.value); },
              "(filepath) Module bytes, or nil");
}

}  // namespace shell
