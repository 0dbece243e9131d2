// Native objects in Lua: userdata boxes, the object table, metamethods and member calls.
#include <cstdio>

#include "platform/base/EngineLog.h"
#include "platform/lua/LuaEnvImpl.h"

namespace shell::lua {
namespace detail {

const char kClassKey = 0;

namespace {

LuaEnv::Impl& ImplOf(lua_State* L) { return LuaEnv::From(L)->impl(); }

Box* ToBox(lua_State* L, int index) { return static_cast<Box*>(lua_touserdata(L, index)); }

lua_Integer HandleKey(ObjectHandle h) {
  return static_cast<lua_Integer>((static_cast<uint64_t>(h.index) << 32) | h.generation);
}

const char* KeyText(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : "?";
}

}  // namespace

const ClassInfo* BoxClass(lua_State* L, int index) {
  if (!lua_touserdata(L, index) || !lua_getmetatable(L, index)) return nullptr;
  const ClassInfo* cls = nullptr;
  if (lua_rawgetp(L, -1, &kClassKey) == LUA_TLIGHTUSERDATA) cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return cls;
}

const ClassInfo* ToClassTable(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return nullptr;
  if (!lua_getmetatable(L, index)) return nullptr;
  const ClassInfo* cls = nullptr;
  if (lua_rawgetp(L, -1, &kClassKey) == LUA_TLIGHTUSERDATA) cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return cls;
}

void PushEngineObject(lua_State* L, Object* object, const ClassInfo* cls) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  if (const ClassInfo* dyn = FindClass(typeid(*object)); dyn && dyn->IsA(cls)) cls = dyn;
  LuaEnv::Impl& im = ImplOf(L);
  ObjectHandle h = object->Handle();
  lua_rawgeti(L, LUA_REGISTRYINDEX, im.cacheRef);
  if (lua_rawgeti(L, -1, HandleKey(h)) == LUA_TUSERDATA) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  Box* b = static_cast<Box*>(lua_newuserdatauv(L, sizeof(Box), 0));
  *b = Box{nullptr, h, 0, BoxKind::Engine};
  lua_rawgeti(L, LUA_REGISTRYINDEX, im.classMetatables[cls->id]);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, HandleKey(h));
  lua_remove(L, -2);
}

void PushNativeObject(lua_State* L, const ClassInfo* cls, void* ptr, BoxKind kind, void (*destroy)(void*), void* owner,
                      std::shared_ptr<void> shared) {
  LuaEnv::Impl& im = ImplOf(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, im.cacheRef);
  if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA && BoxClass(L, -1) == cls) {
    Box* b = ToBox(L, -1);
    if (b->slot == 0 && kind != BoxKind::Borrowed) {
      // Known to Lua only as borrowed so far: the userdata now keeps the object alive too.
      b->slot = im.AcquireSlot(ptr, kind, destroy, owner, std::move(shared));
      b->kind = kind;
    }
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  uint32_t slot = im.AcquireSlot(ptr, kind, destroy, owner, std::move(shared));
  Box* b = static_cast<Box*>(lua_newuserdatauv(L, sizeof(Box), 0));
  *b = Box{ptr, ObjectHandle{}, slot, kind};
  lua_rawgeti(L, LUA_REGISTRYINDEX, im.classMetatables[cls->id]);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, ptr);
  lua_remove(L, -2);
}

Object* ToEngineObject(lua_State* L, int index, const ClassInfo* want, bool nilOk) {
  if (lua_isnoneornil(L, index)) {
    if (nilOk) return nullptr;
    ThrowType(L, index, want->name);
  }
  const ClassInfo* cls = BoxClass(L, index);
  if (!cls || !cls->IsA(want)) ThrowType(L, index, want->name);
  Object* o = Object::Resolve(ToBox(L, index)->handle);
  if (!o) ThrowArg(index, "attempt to use a destroyed " + cls->name, ArgError::Kind::Destroyed);
  return o;
}

[[gnu::hot]] void* ToNativeObject(lua_State* L, int index, const ClassInfo* want, bool nilOk) {
  Box* b = ToBox(L, index);
  if (b && lua_getmetatable(L, index)) {
    // The object of exactly the class wanted: its metatable is that class's (anchored in
    // the registry, so the address identifies it).
    const std::vector<const void*>& ptrs = ImplOf(L).classMetatablePtrs;
    if (want->id < ptrs.size() && ptrs[want->id] == lua_topointer(L, -1)) {
      lua_pop(L, 1);
      return b->ptr;
    }
    const ClassInfo* cls = nullptr;
    if (lua_rawgetp(L, -1, &kClassKey) == LUA_TLIGHTUSERDATA) cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    if (cls == want) return b->ptr;
    if (cls && cls->IsA(want)) return cls->CastTo(b->ptr, want);
  } else if (nilOk && lua_isnoneornil(L, index)) {
    return nullptr;
  }
  ThrowType(L, index, want->name);
}

std::shared_ptr<void> ToSharedObject(lua_State* L, int index, const ClassInfo* want, void** ptr) {
  *ptr = ToNativeObject(L, index, want, true);
  if (!*ptr) return nullptr;
  Box* b = ToBox(L, index);
  LuaEnv::Impl& im = ImplOf(L);
  if (b->slot == 0 || !im.slots[b->slot].shared)
    ThrowArg(index, "shared " + want->name + " expected, got one that native code cannot share");
  return im.slots[b->slot].shared;
}

bool IsObject(lua_State* L, int index, const ClassInfo* want, bool nilOk) {
  if (lua_isnoneornil(L, index)) return nilOk;
  const ClassInfo* cls = BoxClass(L, index);
  return cls && cls->IsA(want);
}

// ---- member calls ----

[[gnu::hot]] int CallOne(lua_State* L) {
  const auto* ov = static_cast<const Overload*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = ov->invoke(L, ov);
  if (n < 0) return RaisePending(L);
  return n;
}

namespace {
const Overload* PickOverload(lua_State* L, const Member* m) {
  const Overload* byArity = nullptr;
  int arity = 0;
  for (const auto& ov : m->overloads) {
    int n = lua_gettop(L) - ov->first + 1;
    if (ov->match(L, ov->first, n)) return ov.get();
    if (n >= ov->minArgs && n <= ov->maxArgs) {
      byArity = ov.get();
      ++arity;
    }
  }
  // One candidate by count: calling it names the bad argument precisely.
  return arity == 1 ? byArity : nullptr;
}

void NoOverload(lua_State* L, const Member* m) {
  int first = m->overloads.front()->first;
  std::string args;
  for (int i = first; i <= lua_gettop(L); ++i) args += (args.empty() ? "" : ", ") + TypeNameAt(L, i);
  SetPending("no overload of '" + m->fullName + "' matches the arguments (" + args + ")", true);
}
}  // namespace

int CallMany(lua_State* L) {
  const auto* m = static_cast<const Member*>(lua_touserdata(L, lua_upvalueindex(1)));
  const Overload* ov = PickOverload(L, m);
  if (!ov) {
    NoOverload(L, m);
    return RaisePending(L);
  }
  int n = ov->invoke(L, ov);
  if (n < 0) return RaisePending(L);
  return n;
}

std::string RunningBinding(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "f", &ar)) return "native code";
  std::string name = "native code";
  lua_CFunction fn = lua_tocfunction(L, -1);
  if ((fn == &CallOne || fn == &CallMany) && lua_getupvalue(L, -1, 1)) {
    const void* p = lua_touserdata(L, -1);
    name = fn == &CallOne ? static_cast<const Overload*>(p)->member->fullName : static_cast<const Member*>(p)->fullName;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return name;
}

void PushMember(lua_State* L, const Member& m) {
  if (m.overloads.size() == 1) {
    const Overload* ov = m.overloads.front().get();
    if (ov->raw) {
      lua_pushcfunction(L, ov->raw);
    } else {
      lua_pushlightuserdata(L, const_cast<Overload*>(ov));
      lua_pushcclosure(L, &CallOne, 1);
    }
  } else {
    lua_pushlightuserdata(L, const_cast<Member*>(&m));
    lua_pushcclosure(L, &CallMany, 1);
  }
}

// ---- instance metamethods: upvalues (methods, getters or setters, getters, class) ----

namespace {
bool DestroyedEngineObject(lua_State* L, const ClassInfo* cls) {
  return cls->engine && !Object::Resolve(ToBox(L, 1)->handle);
}
}  // namespace

[[gnu::hot]] int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {
    const auto* g = static_cast<const Overload*>(lua_touserdata(L, -1));
    lua_settop(L, 1);
    int n = g->invoke(L, g);
    if (n < 0) return RaisePending(L);
    return n;
  }
  return 0;
}

int EngineInstanceIndex(lua_State* L) {
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  if (DestroyedEngineObject(L, cls))
    return luaL_error(L, "attempt to use a destroyed %s (reading '%s')", cls->name.c_str(), KeyText(L, 2));
  return InstanceIndex(L);
}

int InstanceNewIndex(lua_State* L) {
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  if (DestroyedEngineObject(L, cls))
    return luaL_error(L, "attempt to use a destroyed %s (writing '%s')", cls->name.c_str(), KeyText(L, 2));
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    const auto* s = static_cast<const Overload*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    lua_remove(L, 2);
    int n = s->invoke(L, s);
    if (n < 0) return RaisePending(L);
    return 0;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL)
    return luaL_error(L, "property '%s.%s' is read-only", cls->name.c_str(), KeyText(L, 2));
  return luaL_error(L, "%s has no field '%s' to set", cls->name.c_str(), KeyText(L, 2));
}

int InstanceGc(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (b && b->slot) {
    try {
      ImplOf(L).releaseQueue.push_back(b->slot);
    } catch (...) {
      std::fputs("lua bridge: cannot queue a native object for release\n", stderr);
      std::abort();
    }
    b->slot = 0;
  }
  return 0;
}

int InstanceEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  bool eq = a && b && BoxClass(L, 1) && BoxClass(L, 2) && a->kind == b->kind &&
            (a->kind == BoxKind::Engine ? a->handle == b->handle : a->ptr == b->ptr);
  lua_pushboolean(L, eq);
  return 1;
}

int InstanceToString(lua_State* L) {
  const ClassInfo* cls = BoxClass(L, 1);
  Box* b = ToBox(L, 1);
  if (!cls || !b) return luaL_error(L, "bad object");
  if (b->kind == BoxKind::Engine) {
    if (!Object::Resolve(b->handle)) lua_pushfstring(L, "%s: destroyed", cls->name.c_str());
    else lua_pushfstring(L, "%s: #%d", cls->name.c_str(), static_cast<int>(b->handle.index));
  } else {
    lua_pushfstring(L, "%s: %p", cls->name.c_str(), b->ptr);
  }
  return 1;
}

// ---- class-table metamethods: upvalues (getters or setters, getters, class) ----

int ClassIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    const auto* g = static_cast<const Overload*>(lua_touserdata(L, -1));
    lua_settop(L, 0);
    int n = g->invoke(L, g);
    if (n < 0) return RaisePending(L);
    return n;
  }
  return 0;
}

int ClassNewIndex(lua_State* L) {
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    const auto* s = static_cast<const Overload*>(lua_touserdata(L, -1));
    lua_settop(L, 3);
    lua_remove(L, 1);
    lua_remove(L, 1);
    int n = s->invoke(L, s);
    if (n < 0) return RaisePending(L);
    return 0;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL)
    return luaL_error(L, "property '%s.%s' is read-only", cls->name.c_str(), KeyText(L, 2));
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// ---- native callables as Lua functions ----

namespace {
using NativeFn = std::function<int(lua_State*)>;

int NativeFnGc(lua_State* L) {
  static_cast<NativeFn*>(lua_touserdata(L, 1))->~NativeFn();
  return 0;
}

int NativeFnBody(lua_State* L, const NativeFn& fn) noexcept {
  try {
    return fn(L);
  } catch (const ArgError& e) {
    SetPending("bad argument #" + std::to_string(e.index()) + " to native function (" + e.what() + ")", true);
  } catch (const Error& e) {
    SetPending(e.message(), false);
  } catch (const std::exception& e) {
    SetPending(e.what(), true);
  } catch (...) {
    SetPending("unknown native exception", true);
  }
  return -1;
}

int NativeFnCall(lua_State* L) {
  const auto* fn = static_cast<const NativeFn*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = NativeFnBody(L, *fn);
  if (n < 0) return RaisePending(L);
  return n;
}
}  // namespace

void PushFunction(lua_State* L, std::function<int(lua_State*)> fn) {
  void* mem = lua_newuserdatauv(L, sizeof(NativeFn), 0);
  new (mem) NativeFn(std::move(fn));
  if (luaL_newmetatable(L, "lumora.NativeFunction")) {
    lua_pushcfunction(L, &NativeFnGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, &NativeFnCall, 1);
}

}  // namespace detail

bool IsDestroyed(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return true;
  const ClassInfo* cls = detail::BoxClass(L, index);
  if (!cls || !cls->engine) return false;
  return Object::Resolve(static_cast<detail::Box*>(lua_touserdata(L, index))->handle) == nullptr;
}

// ---- object table ----

uint32_t LuaEnv::Impl::AcquireSlot(void* ptr, detail::BoxKind kind, void (*destroy)(void*), void* owner,
                                   std::shared_ptr<void> shared) {
  if (auto it = slotByPtr.find(ptr); it != slotByPtr.end()) {
    Slot& s = slots[it->second];
    if (kind == detail::BoxKind::Owned && destroy && s.destroy != destroy && !s.shared) {
      // Ownership handed over twice: keep the first owner, never delete twice.
      EngineLog::Write(LogType::Error, "lua bridge: a native object was handed to Lua as owned twice");
    }
    ++s.boxes;
    return it->second;
  }
  if (kind == detail::BoxKind::Borrowed || kind == detail::BoxKind::Engine) return 0;
  uint32_t index;
  if (!freeSlots.empty()) {
    index = freeSlots.back();
    freeSlots.pop_back();
  } else {
    index = static_cast<uint32_t>(slots.size());
    slots.emplace_back();
  }
  Slot& s = slots[index];
  s.key = ptr;
  s.destroy = kind == detail::BoxKind::Owned ? destroy : nullptr;
  s.owner = owner;
  s.shared = std::move(shared);
  s.boxes = 1;
  slotByPtr.emplace(ptr, index);
  ++liveSlots;
  return index;
}

void LuaEnv::Impl::ReleaseSlot(uint32_t index) {
  Slot& s = slots[index];
  if (s.boxes == 0) return;
  if (--s.boxes > 0) return;
  slotByPtr.erase(s.key);
  void (*destroy)(void*) = s.destroy;
  void* owner = s.owner;
  std::shared_ptr<void> shared = std::move(s.shared);
  s = Slot{};
  freeSlots.push_back(index);
  --liveSlots;
  try {
    if (destroy) destroy(owner);
    shared.reset();
  } catch (const std::exception& e) {
    EngineLog::Write(LogType::Exception, std::string("lua bridge: releasing a native object failed: ") + e.what());
  }
}

void LuaEnv::Impl::ReleaseAll() {
  releaseQueue.clear();
  for (uint32_t i = 1; i < slots.size(); ++i) {
    if (slots[i].boxes == 0) continue;
    slots[i].boxes = 1;
    ReleaseSlot(i);
  }
}

}  // namespace shell::lua
