#include "platform/lua/LuaHandle.h"

#include "platform/lua/LuaEnvImpl.h"

namespace shell::lua {
namespace detail {

RefSlot::~RefSlot() {
  if (prev || next || (core && core->functions == this)) {
    if (prev) prev->next = next;
    else core->functions = next;
    if (next) next->prev = prev;
    --core->functionCount;
  }
  if (core && core->L && ref != LUA_NOREF) luaL_unref(core->L, LUA_REGISTRYINDEX, ref);
}

std::shared_ptr<EnvCore> CoreOf(lua_State* L) { return LuaEnv::From(L)->impl().core; }

namespace {

std::string FunctionOrigin(lua_State* L, int index) {
  lua_Debug ar;
  lua_pushvalue(L, index);
  lua_getinfo(L, ">S", &ar);
  std::string where = ar.what && std::string_view(ar.what) == "C" ? std::string("native function")
                                                                      : std::string(ar.short_src) + ":" + std::to_string(ar.linedefined);
  return "function <" + where + "> held by '" + RunningBinding(L) + "'";
}

}  // namespace

int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) msg = lua_tostring(L, -1);
    else msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, msg, 1);
  return 1;
}

namespace {

Error MakeError(lua_State* L, int index) {
  size_t n = 0;
  const char* s = lua_tolstring(L, index, &n);
  std::string text = s ? std::string(s, n) : std::string("(error object is not a string)");
  auto pos = text.find("\nstack traceback:");
  if (pos == std::string::npos) return Error(text);
  return Error(text.substr(0, pos), text.substr(pos + 1));
}

int GetTrampoline(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

int SetTrampoline(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

}  // namespace

int PushTraceback(lua_State* L) {
  lua_pushcfunction(L, &Traceback);
  return lua_gettop(L);
}

void ThrowCallError(lua_State* L, int base) {
  Error e = MakeError(L, -1);
  lua_settop(L, base);
  throw e;
}

void ProtectedCall(lua_State* L, int nargs, int nresults, int handler, int base) {
  EnvCore& core = *LuaEnv::From(L)->impl().core;
  ++core.running;
  int status = lua_pcall(L, nargs, nresults, handler);
  --core.running;
  if (status != LUA_OK) {
    Error e = MakeError(L, -1);
    lua_settop(L, base);
    throw e;
  }
}

void ProtectedGet(lua_State* L, int table, int key) {
  lua_pushcfunction(L, &GetTrampoline);
  lua_pushvalue(L, table);
  lua_pushvalue(L, key);
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) throw MakeError(L, -1);
}

void ProtectedSet(lua_State* L, int table, int key, int value) {
  lua_pushcfunction(L, &SetTrampoline);
  lua_pushvalue(L, table);
  lua_pushvalue(L, key);
  lua_pushvalue(L, value);
  if (lua_pcall(L, 3, 0, 0) != LUA_OK) throw MakeError(L, -1);
}

}  // namespace detail

LuaValue LuaValue::FromStack(lua_State* L, int index) {
  int t = lua_type(L, index);
  LuaValue v;
  if (t == LUA_TNIL || t == LUA_TNONE) return v;
  index = lua_absindex(L, index);
  auto slot = std::make_shared<detail::RefSlot>();
  slot->core = detail::CoreOf(L);
  slot->type = t;
  if (t == LUA_TFUNCTION) {
    slot->origin = detail::FunctionOrigin(L, index);
    detail::EnvCore& c = *slot->core;
    slot->next = c.functions;
    if (c.functions) c.functions->prev = slot.get();
    c.functions = slot.get();
    ++c.functionCount;
  }
  lua_pushvalue(L, index);
  slot->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  v.slot_ = std::move(slot);
  return v;
}

lua_State* LuaValue::LiveState() const {
  if (!slot_) throw Error("empty Lua handle");
  if (!slot_->core->L) throw Error("Lua handle of a disposed environment");
  return slot_->core->L;
}

void LuaValue::Push(lua_State* L) const {
  if (!Valid()) {
    lua_pushnil(L);
    return;
  }
  if (LuaEnv::From(L) != slot_->core->env) throw Error("Lua handle used with another environment");
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
}

const void* LuaValue::Identity() const {
  if (!Valid()) return nullptr;
  lua_State* L = slot_->core->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  const void* p = lua_topointer(L, -1);
  lua_pop(L, 1);
  return p;
}

bool LuaValue::operator==(const LuaValue& o) const {
  if (slot_ == o.slot_) return true;
  if (!Valid() || !o.Valid()) return !Valid() && !o.Valid();
  if (slot_->core != o.slot_->core) return false;
  lua_State* L = slot_->core->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, o.slot_->ref);
  bool eq = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return eq;
}

LuaTable LuaTable::FromStack(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) throw Error(std::string("table expected, got ") + luaL_typename(L, index));
  LuaTable t;
  static_cast<LuaValue&>(t) = LuaValue::FromStack(L, index);
  return t;
}

size_t LuaTable::Length() const {
  lua_State* L = LiveState();
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  size_t n = lua_rawlen(L, -1);
  lua_pop(L, 1);
  return n;
}

std::vector<std::pair<LuaValue, LuaValue>> LuaTable::Pairs() const {
  lua_State* L = LiveState();
  detail::StackRestore restore{L, lua_gettop(L)};
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  int t = lua_gettop(L);
  std::vector<std::pair<LuaValue, LuaValue>> out;
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    out.emplace_back(LuaValue::FromStack(L, -2), LuaValue::FromStack(L, -1));
    lua_pop(L, 1);
  }
  return out;
}

LuaFunction LuaFunction::FromStack(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TFUNCTION)
    throw Error(std::string("function expected, got ") + luaL_typename(L, index));
  LuaFunction f;
  static_cast<LuaValue&>(f) = LuaValue::FromStack(L, index);
  return f;
}

const std::string& LuaFunction::Origin() const {
  static const std::string kNone;
  return slot_ ? slot_->origin : kNone;
}

}  // namespace shell::lua
