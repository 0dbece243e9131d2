#include "platform/lua/LuaJson.h"

#include <stdexcept>

#include "platform/base/BoundedJson.h"
#include "platform/lua/Lua.h"

namespace shell::lua {
namespace {

void Push(lua_State* L, const nlohmann::json& j, int depth) {
  if (depth > BoundedJson::kMaxDepth)
    throw std::runtime_error("JSON nested deeper than " + std::to_string(BoundedJson::kMaxDepth) + " levels");
  if (!lua_checkstack(L, 3)) throw std::runtime_error("Lua stack overflow converting JSON");
  switch (j.type()) {
    case nlohmann::json::value_t::object:
      lua_createtable(L, 0, static_cast<int>(j.size()));
      for (auto it = j.begin(); it != j.end(); ++it) {
        lua_pushlstring(L, it.key().data(), it.key().size());
        Push(L, it.value(), depth + 1);
        lua_rawset(L, -3);
      }
      break;
    case nlohmann::json::value_t::array: {
      lua_createtable(L, static_cast<int>(j.size()), 0);
      lua_Integer i = 1;
      for (const auto& e : j) {
        Push(L, e, depth + 1);
        lua_rawseti(L, -2, i++);
      }
      break;
    }
    case nlohmann::json::value_t::string: {
      const auto& s = j.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case nlohmann::json::value_t::boolean:
      lua_pushboolean(L, j.get<bool>());
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      lua_pushinteger(L, j.get<lua_Integer>());
      break;
    case nlohmann::json::value_t::number_float:
      lua_pushnumber(L, j.get<double>());
      break;
    default:
      lua_pushnil(L);
  }
}

}  // namespace

void PushJson(lua_State* L, const nlohmann::json& j) {
  const int top = lua_gettop(L);
  try {
    Push(L, j, 0);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

LuaValue JsonValue(lua_State* L, const nlohmann::json& j) {
  PushJson(L, j);
  LuaValue v = LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

}  // namespace shell::lua
