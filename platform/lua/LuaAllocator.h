// Memory of one Lua state. Small blocks (tables, nodes, short strings, closures) come
// from per-size free lists carved out of large slabs, because Lua allocates and frees
// them at a high rate; larger blocks go to the C heap. Lua always passes the exact old
// size of a block, so blocks carry no header.
#pragma once

#include <cstddef>
#include <vector>

namespace shell::lua {

class LuaAllocator {
 public:
  LuaAllocator() = default;
  LuaAllocator(const LuaAllocator&) = delete;
  LuaAllocator& operator=(const LuaAllocator&) = delete;
  // Returns the slabs to the C heap; the state using them must be closed first.
  ~LuaAllocator();

  // The lua_Alloc function; `ud` is the LuaAllocator. Called only by the thread that
  // runs the state. Returns null when memory is exhausted; Lua then collects and, failing
  // that, raises a memory error.
  static void* Alloc(void* ud, void* ptr, size_t osize, size_t nsize);

  // Caps the bytes Lua may hold (0: no cap). An allocation that would pass the cap fails,
  // so Lua collects and, if that does not make room, raises a memory error.
  void SetLimit(size_t bytes) { limit_bytes_ = bytes; }
  size_t Limit() const { return limit_bytes_; }
  // Bytes the heap holds: slabs (free or in use) and large blocks.
  size_t HeldBytes() const { return held_; }

  // Bytes held in slabs, free or in use (large blocks are not counted).
  size_t SlabBytes() const { return slabs_.size() * kSlabSize; }
  // False in sanitizer builds, where every block comes from the C heap.
  static bool Pooled();

  static constexpr size_t kGranule = 16;
  static constexpr size_t kMaxSmall = 512;
  static constexpr size_t kSlabSize = size_t(64) << 10;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr size_t kClasses = kMaxSmall / kGranule;
  static size_t ClassOf(size_t size) { return (size - 1) / kGranule; }

  bool Admit(size_t more) const { return limit_bytes_ == 0 || held_ + more <= limit_bytes_; }
  void* Allocate(size_t size);
  void Release(void* ptr, size_t size);
  void* Refill(size_t cls);

  FreeBlock* free_[kClasses] = {};
  char* cursor_ = nullptr;  // unused rest of the newest slab
  char* limit_ = nullptr;
  std::vector<void*> slabs_;
  size_t held_ = 0;
  size_t limit_bytes_ = 0;
};

}  // namespace shell::lua
