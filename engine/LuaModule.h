#pragma once
// The host of the single Lua environment of the process: creates and recreates it,
// registers the native Lua libraries, supplies the module loader, runs chunks and named
// functions for native code and drives the environment's periodic clean-up.
// Main thread only (the thread that created the environment; see IsMainThread).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/LuaEnv.h"
#include "platform/scene/Object.h"

namespace shell {

class LuaModule {
 public:
  // Module bytes for a name ("Net/Network"); empty when not found.
  using LuaFileProvider = std::function<std::vector<uint8_t>(const std::string& relPath)>;
  using ScriptExistsProvider = std::function<bool(const std::string& relPath)>;
  // The file a module came from ("lua/main/Net/Network.lua"), named in its error messages and
  // tracebacks; "" keeps the module name.
  using ScriptNameProvider = std::function<std::string(const std::string& relPath)>;

  // The single object.
  static LuaModule& Instance();

  // Creates the environment if there is none.
  void InitEnv();
  // Disposes the current environment if any (Lua functions still held by native code are
  // released: their handles become dead) and creates a new one. Throws lua::Error when
  // called while Lua code runs.
  static void ReCreate();
  // Disposes the environment; when that fails (native code still holds Lua functions) the
  // bridge's report of those functions runs and the environment is kept.
  void DisposeEnv();
  void SetMaxCheckPerTick(int count);
  // A full collection of the environment, then the release of every native object it
  // freed (not only a tick's worth). Util::MonoGc runs it. No-op without an environment.
  void FullGc();
  bool IsMainThread() const;

  // Runs a chunk named "chunk"; errors are written to the engine's error log and swallowed.
  void DoString(std::string_view luaScript);
  // Runs "return require " + fileName (a Lua expression); errors propagate as lua::Error.
  void DoFile(std::string_view fileName);
  // require(path): the module's value (nil without an environment). Errors propagate.
  lua::LuaValue CallScript(std::string_view path);
  lua::LuaValue Import(std::string_view fileName) { return CallScript(fileName); }
  // The module's New(target), when it returns a table; otherwise an empty handle.
  lua::LuaTable CreateByNew(std::string_view luaPath, Object* target);
  lua::LuaTable CreateByNew(std::string_view luaPath, const lua::LuaValue& target);
  // Runs `scriptCode` as a chunk named `path`: one result, or the list of results.
  bool ExecuteScript(std::string_view path, std::span<const uint8_t> scriptCode, lua::LuaValue& ret);
  lua::LuaValue ExecuteScript(std::string_view path, std::span<const uint8_t> scriptCode);
  static std::string GetScriptPath(std::string_view scriptRelativePath) { return std::string(scriptRelativePath); }
  // Whether the in-app area holds the file (a relative path inside the area; the resource
  // layer answers through the exists provider; false without one).
  bool HasScript(std::string_view scriptRelativePath) const;
  // The global table (empty path) or the table in the global named `tablePath`.
  lua::LuaTable GetLuaTable(std::string_view tablePath);
  // Calls tablePath.funcName(args...) when both exist; a missing table is logged.
  template <class... A>
    requires(sizeof...(A) <= 3)
  void LuaCall(std::string_view tablePath, std::string_view funcName, const A&... args) {
    lua::LuaTable table = GetLuaTable(tablePath);
    if (!table.Valid()) {
      MissingTable(tablePath, sizeof...(A) > 0);
      return;
    }
    lua::LuaValue f = table.Get<lua::LuaValue>(funcName);
    if (f.Type() == LUA_TFUNCTION) f.As<lua::LuaFunction>().Call(args...);
  }
  // The per-frame hook: the clean-up tick every INTERVAL_GC_TIME seconds of engine time,
  // then the global Lua function "OnUpdate" (fetched once per environment).
  void OnUpdate();
  // The module loader given to the environment: the provider's bytes, null when empty;
  // `filepath` becomes the module's file name when the name provider knows it.
  static std::optional<std::vector<uint8_t>> CustomLoader(std::string& filepath);

  // Where modules come from (the resource manager plugs in here; default: nothing).
  static void SetLuaFileProvider(LuaFileProvider provider);
  // What HasScript asks (the resource layer installs the in-app area's answer).
  static void SetScriptExistsProvider(ScriptExistsProvider provider);
  // Where a loaded module's file name comes from (the resource layer: the script build's map).
  static void SetScriptNameProvider(ScriptNameProvider provider);
  // Disposes the environment unconditionally (process shutdown, tests).
  void Shutdown();

  lua::LuaEnv* luaEnv() const { return _luaEnv.get(); }
  // Small per-thread number of the calling thread (never 0).
  static int CurrentThreadId();

  float INTERVAL_GC_TIME = 0.1f;
  // Thread number of the environment's creator (0 before); read from any thread.
  static inline std::atomic<int> mainThreadId{0};

 private:
  LuaModule() = default;
  void MissingTable(std::string_view tablePath, bool withArgs);

  std::unique_ptr<lua::LuaEnv> _luaEnv;
  lua::LuaFunction _mainUpdate;
  uint64_t _mainUpdateGeneration = 0;  // environment of the cached "OnUpdate" (0: not fetched)
  float _lastGCTime = 0;
};

}  // namespace shell
