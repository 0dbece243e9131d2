#pragma once
// JSON trees as Lua values, for bindings that hand parsed JSON to scripts. Nesting is
// bounded (BoundedJson::kMaxDepth) and the Lua stack is checked at every level, so a tree
// from outside cannot overflow either stack. Main thread (the Lua state's).
#include <nlohmann/json.hpp>

#include "platform/lua/LuaHandle.h"

struct lua_State;

namespace shell::lua {

// Pushes `j` (objects and arrays as tables, null as nil). Throws std::runtime_error, with
// the stack as it was, when the tree is nested too deep or the stack cannot grow.
void PushJson(lua_State* L, const nlohmann::json& j);

// `j` as a Lua value (nil for null), as PushJson converts it.
LuaValue JsonValue(lua_State* L, const nlohmann::json& j);

}  // namespace shell::lua
