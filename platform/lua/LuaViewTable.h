#pragma once
// What every script-visible view of a native map shares: an empty table whose metatable sends
// reads, writes and `pairs` to native functions, each holding the map's access object (kept
// alive by a userdata holder) as its first upvalue.

#include <lua.hpp>

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/lua/LuaClass.h"

namespace shell::lua::view {

// Runs `body` with the C++ objects of the call inside; a C++ exception becomes a Lua error
// raised from a message kept outside this frame, once they are gone (the error's longjmp
// skips destructors).
template <class F>
int Guarded(lua_State* L, F body) {
  std::string error;
  try {
    return body();
  } catch (const std::exception& e) {
    error = e.what();
  }
  lua::detail::SetPending(std::move(error), true);
  return lua::detail::RaisePending(L);
}

// The access object held by the view's closures (their first upvalue).
template <class Access>
const Access& UpvalueAccess(lua_State* L) {
  return **static_cast<std::shared_ptr<const Access>*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Ends a `__pairs` metamethod: the snapshot {k1, v1, k2, v2, ...} on top of the stack becomes
// the iterator; returns the metamethod's three results.
int ReturnSnapshotIterator(lua_State* L);

struct Kind {
  const char* holderMeta;  // registry name of the holder userdata's metatable
  const char* marker;      // the view metatable's field naming the holder
  lua_CFunction index, newindex, pairs;
};

namespace detail {
void WrapHolder(lua_State* L, const Kind& kind);  // holder on top -> the view on top
const void* HolderAt(lua_State* L, int index, const Kind& kind);
}  // namespace detail

// Pushes a new view of `access`.
template <class Access>
void Push(lua_State* L, std::shared_ptr<const Access> access, const Kind& kind) {
  using Holder = std::shared_ptr<const Access>;
  lua_checkstack(L, 6);
  new (lua_newuserdatauv(L, sizeof(Holder), 0)) Holder(std::move(access));
  if (luaL_newmetatable(L, kind.holderMeta)) {
    lua_pushcfunction(L, [](lua_State* S) -> int {
      static_cast<Holder*>(lua_touserdata(S, 1))->~Holder();
      return 0;
    });
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  detail::WrapHolder(L, kind);
}

// The access object of the view at `index`, or nullptr for any other value (a table that only
// looks like a view, with a forged metatable, included).
template <class Access>
std::shared_ptr<const Access> AccessOf(lua_State* L, int index, const Kind& kind) {
  const void* holder = detail::HolderAt(L, index, kind);
  return holder ? *static_cast<const std::shared_ptr<const Access>*>(holder) : nullptr;
}

}  // namespace shell::lua::view
