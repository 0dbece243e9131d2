#pragma once
// Internals of LuaEnv shared by the bridge's source files (not for bindings).
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/lua/LuaAllocator.h"
#include "platform/lua/LuaClass.h"
#include "platform/lua/LuaEnv.h"
#include "platform/scene/Object.h"

namespace shell::lua {

namespace detail {

// The userdata of a native object.
struct Box {
  void* ptr;            // non-engine objects: the object as the class of the metatable
  ObjectHandle handle;  // engine objects
  uint32_t slot;        // object-table slot keeping the object alive (0: none)
  BoxKind kind;
};

// Key of the class pointer in instance and class-table metatables.
extern const char kClassKey;

// The class of a userdata made by the bridge, or null.
const ClassInfo* BoxClass(lua_State* L, int index);

}  // namespace detail

struct LuaEnv::Impl {
  std::shared_ptr<detail::EnvCore> core;
  std::unique_ptr<LuaAllocator> heap = std::make_unique<LuaAllocator>();  // outlives L
  lua_State* L = nullptr;
  int cacheRef = LUA_NOREF;           // weak-valued table: pointer or handle -> userdata
  int preloadSearcherRef = LUA_NOREF;
  int fileSearcherRef = LUA_NOREF;
  std::vector<int> classMetatables;   // by ClassInfo::id: registry refs
  std::vector<const void*> classMetatablePtrs;  // by ClassInfo::id: the same metatables, for identity checks
  std::vector<std::unique_ptr<Loader>> loaders;
  std::string warning;                // pieces of a warning being written
  bool warningsOn = true;

  struct Slot {
    void* key = nullptr;
    void (*destroy)(void*) = nullptr;
    void* owner = nullptr;
    std::shared_ptr<void> shared;
    uint32_t boxes = 0;
  };
  std::vector<Slot> slots{Slot{}};  // slot 0 is never used
  std::vector<uint32_t> freeSlots;
  std::unordered_map<const void*, uint32_t> slotByPtr;
  std::deque<uint32_t> releaseQueue;
  size_t liveSlots = 0;
  int maxCheckPerTick = 30;

  void InstallBindings();
  void InstallSearchers();
  void RebuildSearchers();
  uint32_t AcquireSlot(void* ptr, detail::BoxKind kind, void (*destroy)(void*), void* owner,
                       std::shared_ptr<void> shared);
  // Drops one userdata reference of a slot; releases the object when none is left.
  void ReleaseSlot(uint32_t slot);
  void ReleaseAll();
};

}  // namespace shell::lua
