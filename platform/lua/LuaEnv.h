#pragma once
// A Lua environment: one Lua 5.4 state with the standard libraries, every declared binding
// (class tables, enumerations, nested namespace tables), module searchers, the bridge's
// helper module and the object table that keeps native objects alive while Lua refers to
// them.
//
// Module search order of `require`: package.preload (native libraries added with
// AddNativeLibrary), then the custom loaders in the order added, then the bridge's own
// searchers: its helper module ("lumora.bridge") and loose files on the search path
// (AddSearchPath). Native C modules are not loaded from disk.
//
// Native objects given to Lua: engine objects (shell::Object) are referenced by handle and
// read as destroyed once the engine ends them; other objects are owned by Lua (constructed
// from Lua, returned by value or as std::unique_ptr), shared (std::shared_ptr) or borrowed
// (raw pointers: objects that outlive the environment). When Lua collects the last userdata
// of an owned or shared object, the object waits in a queue; Tick() releases at most
// MaxCheckPerTick() of them per call.
//
// Allocation failure ends the process, so pushing a value never raises a Lua error.
// Main thread only: the thread that created the environment.
#include <lua.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/LuaHandle.h"

namespace shell::lua {

class LuaEnv {
 public:
  // Returns module bytes for a name (the loader may rewrite the name used as the chunk
  // name), or nullopt to let the later searchers try. An exception becomes a Lua error of
  // the `require` that asked.
  using Loader = std::function<std::optional<std::vector<uint8_t>>(std::string& name)>;

  static constexpr const char* kHelperModule = "lumora.bridge";
  // Script heap cap when the setting "lua.heap_limit_mb" is absent.
  static constexpr int kDefaultHeapLimitMb = 2048;

  // Creates the state and installs every declared binding. Throws lua::Error when a
  // binding is malformed.
  LuaEnv();
  // Disposes the environment if that has not happened (forcibly: see Dispose).
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // The environment a state (or any of its coroutines) belongs to.
  static LuaEnv* From(lua_State* L);

  lua_State* State() const;
  // Unique per environment in this process, never 0.
  uint64_t Generation() const;
  bool Disposed() const;
  // Whether Lua code of this environment is running now (a native call from inside a script).
  bool Running() const;

  // Runs `code` as a chunk named `chunkName` (shown as [string "chunkName"]) and returns
  // its results. Syntax and runtime errors throw lua::Error (with traceback).
  std::vector<LuaValue> DoString(std::string_view code, std::string_view chunkName = "chunk");
  std::vector<LuaValue> DoBuffer(std::span<const uint8_t> code, std::string_view chunkName);
  // Compiles without running. `chunkName` is used as is ("@file" for file names).
  LuaFunction Load(std::span<const uint8_t> code, std::string_view chunkName);
  // Compiles a file, named "@" + path. Throws lua::Error when unreadable or malformed.
  LuaFunction LoadFile(const std::filesystem::path& path);
  LuaTable Global() const;
  LuaTable NewTable();

  // Modules.
  void AddLoader(Loader loader);
  void AddNativeLibrary(std::string_view name, lua_CFunction open);
  void AddSearchPath(const std::filesystem::path& dir);

  // The clean-up tick: releases at most MaxCheckPerTick() native objects that Lua no
  // longer references. The count is 30 initially.
  void Tick();
  void SetMaxCheckPerTick(int count);
  int MaxCheckPerTick() const;
  // Native objects kept for Lua, and those of them waiting for a tick.
  size_t ObjectCount() const;
  size_t PendingReleaseCount() const;
  // A full garbage collection (objects it frees still wait for ticks).
  void FullGc();

  // Lua functions referenced from native code, as "function <source:line> held by 'X'".
  size_t HeldFunctionCount() const;
  std::vector<std::string> HeldFunctions() const;

  // Closes the state and releases every native object Lua held; every handle into the
  // environment becomes dead. Unless `force`, first collects garbage and runs the release
  // queue, then fails (throws lua::Error, environment intact) while native code still holds
  // Lua functions. Always fails while Lua code of this environment is running.
  void Dispose(bool force = false);

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Expands a list as separate call arguments: fn.Call(lua::Spread<std::string>{args}).
template <class T>
struct Spread {
  const std::vector<T>& values;
};

template <class T>
int PushArg(lua_State* L, const Spread<T>& s) {
  if (!lua_checkstack(L, static_cast<int>(s.values.size()) + 2)) throw Error("too many arguments");
  for (const auto& v : s.values) PushArg(L, v);
  return static_cast<int>(s.values.size());
}

// True when the value at `index` is nil or an engine object that has been destroyed.
bool IsDestroyed(lua_State* L, int index);

}  // namespace shell::lua
