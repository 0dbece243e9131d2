// Script view of the event bus: handlers are Lua functions; CallEvent passes any values.
#include <any>
#include <cstring>

#include "engine/XLuaEvent.h"
#include "platform/lua/Lua.h"

namespace shell {
namespace {

// One event argument as a Lua value of the handler's environment.
lua::LuaValue AsLuaValue(lua_State* L, const std::any& a) {
  if (const auto* v = std::any_cast<lua::LuaValue>(&a)) return *v;
  if (const auto* s = std::any_cast<std::string>(&a)) {
    lua_pushlstring(L, s->data(), s->size());
  } else if (const auto* c = std::any_cast<const char*>(&a)) {
    lua_pushstring(L, *c);
  } else if (const auto* b = std::any_cast<bool>(&a)) {
    lua_pushboolean(L, *b);
  } else if (const auto* i = std::any_cast<int64_t>(&a)) {
    lua_pushinteger(L, *i);
  } else if (const auto* i32 = std::any_cast<int32_t>(&a)) {
    lua_pushinteger(L, *i32);
  } else if (const auto* d = std::any_cast<double>(&a)) {
    lua_pushnumber(L, *d);
  } else {
    lua_pushnil(L);
  }
  lua::LuaValue v = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

XLuaEvent::Handler Wrap(lua::LuaFunction fn) {
  return [fn = std::move(fn)](const XLuaEvent::Args& args) {
    lua_State* L = fn.State();
    if (!L) return;  // the handler's environment is gone
    std::vector<lua::LuaValue> values;
    values.reserve(args.size());
    for (const auto& a : args) values.push_back(AsLuaValue(L, a));
    fn.Call(lua::Spread<lua::LuaValue>{values});
  };
}

// XLuaEvent.CallEvent(name, ...): the values are passed on as they are.
int CallEvent(lua_State* L) {
  char error[512] = {};
  {
    size_t n = 0;
    const char* name = luaL_checklstring(L, 1, &n);
    try {
      XLuaEvent::Args args;
      for (int i = 2; i <= lua_gettop(L); ++i) args.emplace_back(lua::LuaValue::FromStack(L, i));
      XLuaEvent::CallEvent(std::string_view(name, n), std::move(args));
      return 0;
    } catch (const std::exception& e) {
      std::strncpy(error, e.what(), sizeof(error) - 1);
    }
  }
  return luaL_error(L, "%s", error);
}

}  // namespace

LUMORA_LUA_BINDING(XLuaEvent) {
  lua::Enum<XluaEventType>("XluaEventType").Value("LoginSuccess", XluaEventType::LoginSuccess);
  lua::Class<XLuaEvent>("XLuaEvent", "The main-thread event bus from native code to the scripts")
      .Static("AddEvent", [](const std::string& name, lua::LuaFunction fn) { XLuaEvent::AddEvent(name, Wrap(std::move(fn))); },
              "(eventName, callback) One-shot handler; the first registration wins")
      .Static("AddNotOnceEvent",
              [](const std::string& name, lua::LuaFunction fn) { XLuaEvent::AddNotOnceEvent(name, Wrap(std::move(fn))); },
              "(eventName, callback) Persistent handler; the first registration wins")
      .Static("DelEvent", [](const std::string& name) { XLuaEvent::DelEvent(name); }, "(eventName) Removes both handlers")
      .Static("Clear", &XLuaEvent::Clear, "Drops every handler and queued event")
      .RawStatic("CallEvent", &CallEvent, "(eventName: string, ...: any) Raises the event")
      .Static("Update", &XLuaEvent::Update, "Delivers at most one event queued by another thread");
}

}  // namespace shell
