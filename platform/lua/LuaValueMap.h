#pragma once
// Live script views of native maps whose keys and values are any Lua values (names to
// components, scene objects to components): the view is an empty table whose metatable reads
// and writes the native map through its access functions, so `t[k]` reads the map,
// `t[k] = v` writes it (nil removes the key) and `pairs(t)` walks the entries as they are when
// the walk starts. A view also counts as a whole map where a setter takes a table (EntriesOf).
// Main thread only.
#include <lua.hpp>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/lua/LuaHandle.h"
#include "platform/lua/LuaStack.h"

namespace shell::lua {

using ValueEntries = std::vector<std::pair<LuaValue, LuaValue>>;

// How a view reaches its native map. Each function gets the calling state (to make values
// with) and may throw: the error is raised to the script.
struct ValueMapAccess {
  std::function<ValueEntries(lua_State* L)> entries;
  // The value under `key`; an empty value (nil) when there is none.
  std::function<LuaValue(lua_State* L, const LuaValue& key)> get;
  // Stores `value` under `key`; a nil value removes the key.
  std::function<void(lua_State* L, const LuaValue& key, const LuaValue& value)> set;
};

// A property result that scripts see as the live view.
struct ValueMapProxy {
  std::shared_ptr<const ValueMapAccess> access;
};

void PushValueMapProxy(lua_State* L, const ValueMapProxy& proxy);
// The entries of the table at `index`: a view's native entries, or a plain table's raw pairs.
// Throws lua::ArgError when the value is not a table.
ValueEntries EntriesOf(lua_State* L, int index);

template <>
struct Stack<ValueMapProxy> {
  static constexpr bool kValue = true;
  static constexpr bool kOptional = false;
  using Held = ValueMapProxy;
  static void Push(lua_State* L, const ValueMapProxy& v) { PushValueMapProxy(L, v); }
  static std::string Doc() { return "table"; }
};

}  // namespace shell::lua
