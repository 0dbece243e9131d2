#pragma once
// Owning handles to Lua values held by native code: LuaValue (any value), LuaTable and
// LuaFunction. A handle keeps its value alive through a registry reference released when
// the last copy goes away. A handle knows its environment: once that environment is
// disposed or recreated the handle is dead (Valid() false, calls throw lua::Error) and
// never touches freed memory. Live function handles are what blocks LuaEnv::Dispose and
// what the bridge's report lists. Main thread only.
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/LuaError.h"

namespace shell::lua {

class LuaEnv;

namespace detail {

struct RefSlot;

// State shared by an environment and every handle into it.
struct EnvCore {
  lua_State* L = nullptr;  // null once the environment is closed
  uint64_t generation = 0;
  LuaEnv* env = nullptr;
  int running = 0;  // depth of native-to-Lua calls in progress
  RefSlot* functions = nullptr;  // live function handles (intrusive list)
  size_t functionCount = 0;
};

struct RefSlot {
  std::shared_ptr<EnvCore> core;
  int ref = LUA_NOREF;
  int type = LUA_TNIL;
  std::string origin;  // for functions: where defined and who took it
  RefSlot* prev = nullptr;
  RefSlot* next = nullptr;
  RefSlot() = default;
  RefSlot(const RefSlot&) = delete;
  RefSlot& operator=(const RefSlot&) = delete;
  ~RefSlot();
};

std::shared_ptr<EnvCore> CoreOf(lua_State* L);
// Name of the bound function running on `L` (for the held report), or "native code".
std::string RunningBinding(lua_State* L);

}  // namespace detail

class LuaValue {
 public:
  LuaValue() = default;
  // A handle to the value at `index` (nil gives an empty handle of type nil).
  static LuaValue FromStack(lua_State* L, int index);

  // True when the handle holds a non-nil value of a live environment.
  bool Valid() const { return slot_ && slot_->core->L != nullptr; }
  explicit operator bool() const { return Valid(); }
  // Lua type of the value (LUA_TNIL when empty or dead).
  int Type() const { return Valid() ? slot_->type : LUA_TNIL; }
  bool IsNil() const { return Type() == LUA_TNIL; }
  // Main state of the value's environment, or null when empty or dead.
  lua_State* State() const { return Valid() ? slot_->core->L : nullptr; }
  // Generation of the environment the value belongs to (0 when empty).
  uint64_t Generation() const { return slot_ ? slot_->core->generation : 0; }
  // Pushes the value (nil when empty or dead) onto `L`, a thread of the same environment.
  void Push(lua_State* L) const;
  // Converts the value to T (throws lua::Error when it does not convert).
  template <class T>
  T As() const;
  // Identity of the referenced object (tables, functions, userdata), or null.
  const void* Identity() const;
  // Releases the reference now.
  void Reset() { slot_.reset(); }
  bool operator==(const LuaValue& o) const;

 protected:
  std::shared_ptr<detail::RefSlot> slot_;
  lua_State* LiveState() const;  // throws lua::Error when empty or dead
};

class LuaTable : public LuaValue {
 public:
  LuaTable() = default;
  // Takes the table at `index` (throws lua::Error when it is not a table).
  static LuaTable FromStack(lua_State* L, int index);
  // table[key], honouring metamethods; nil converts to T's empty value where it has one.
  template <class T = LuaValue, class K>
  T Get(const K& key) const;
  // table[key] = value, honouring metamethods.
  template <class K, class V>
  void Set(const K& key, const V& value) const;
  // Raw length (#t without __len).
  size_t Length() const;
  // Raw key/value pairs in traversal order.
  std::vector<std::pair<LuaValue, LuaValue>> Pairs() const;
};

class LuaFunction : public LuaValue {
 public:
  LuaFunction() = default;
  // Takes the function at `index` (throws lua::Error when it is not a function).
  static LuaFunction FromStack(lua_State* L, int index);
  // Calls the function in protected mode. R is void, one converted result, or a
  // std::tuple of results. A Lua error becomes lua::Error with message and traceback.
  template <class R = void, class... A>
  R Call(const A&... args) const;
  // Calls with arguments and returns every result.
  template <class... A>
  std::vector<LuaValue> CallMulti(const A&... args) const;
  // "source:line" of the definition and the binding that took it (for reports).
  const std::string& Origin() const;
};

}  // namespace shell::lua

#include "platform/lua/LuaStack.h"
