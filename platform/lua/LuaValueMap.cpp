/*
 * Turns a native map, reached through the functions in its access object, into a table view for
 * scripts, and reads such views or plain tables back into pairs. The metamethods fetch that access
 * from an upvalue and run inside view::Guarded.
 */
#include "platform/lua/LuaValueMap.h"

#include <exception>
#include <new>
#include <string>

#include "platform/lua/LuaClass.h"
#include "platform/lua/LuaViewTable.h"

namespace shell::lua {
namespace {

constexpr const char* kHolderMeta = "lumora.ValueMapAccess";
constexpr const char* kMarker = "__lumora_valuemap";  // metatable field naming the holder

const ValueMapAccess& Access(lua_State* L) { return view::UpvalueAccess<ValueMapAccess>(L); }

int Index(lua_State* L) {
  return view::Guarded(L, [L] {
    LuaValue value = Access(L).get(L, LuaValue::FromStack(L, 2));
    value.Push(L);
    return 1;
  });
}

int NewIndex(lua_State* L) {
  return view::Guarded(L, [L] {
    Access(L).set(L, LuaValue::FromStack(L, 2), LuaValue::FromStack(L, 3));
    return 0;
  });
}

int Pairs(lua_State* L) {
  return view::Guarded(L, [L] {
    const ValueEntries entries = Access(L).entries(L);
    // Keys and values alternate in one array: two entries fill slots 1 to 4 as k1, v1, k2, v2.
    lua_createtable(L, static_cast<int>(entries.size() * 2), 0);
    lua_Integer i = 0;
    for (const auto& [k, v] : entries) {
      // A nil first result would end a generic for loop early.
      if (k.IsNil()) continue;
      k.Push(L);
      lua_rawseti(L, -2, ++i);
      v.Push(L);
      lua_rawseti(L, -2, ++i);
    }
    return view::ReturnSnapshotIterator(L);
  });
}

const view::Kind kKind{kHolderMeta, kMarker, &Index, &NewIndex, &Pairs};

}  // namespace

void PushValueMapProxy(lua_State* L, const ValueMapProxy& proxy) {
  if (!proxy.access) throw Error("a map view without access");
  view::Push(L, proxy.access, kKind);
}

ValueEntries EntriesOf(lua_State* L, int index) {
  // A negative index would point elsewhere once the loop pushes its key.
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE) detail::ThrowType(L, index, "table");
  // Checked first because a view's own table is empty, so lua_next would find nothing.
  if (const auto access = view::AccessOf<ValueMapAccess>(L, index, kKind)) return access->entries(L);
  ValueEntries out;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    out.emplace_back(LuaValue::FromStack(L, -2), LuaValue::FromStack(L, -1));
    // Drops the value but leaves the key, which lua_next needs to continue.
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace shell::lua
