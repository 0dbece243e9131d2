#include "platform/lua/LuaAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Under AddressSanitizer every block goes to the C heap so that misuse stays visible.
#if defined(__SANITIZE_ADDRESS__)
#define LUMORA_LUA_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORA_LUA_PLAIN_HEAP 1
#endif
#endif

namespace shell::lua {

LuaAllocator::~LuaAllocator() {
  for (void* s : slabs_) std::free(s);
}

void* LuaAllocator::Refill(size_t cls) {
  const size_t size = (cls + 1) * kGranule;
  if (size_t(limit_ - cursor_) < size) {
    // Hand the tail of the old slab to the free lists before starting a new one.
    while (size_t(limit_ - cursor_) >= kGranule) {
      const size_t rest = size_t(limit_ - cursor_);
      const size_t c = ClassOf(rest < kMaxSmall ? rest : kMaxSmall);
      auto* b = reinterpret_cast<FreeBlock*>(cursor_);
      b->next = free_[c];
      free_[c] = b;
      cursor_ += (c + 1) * kGranule;
    }
    void* slab = std::aligned_alloc(kGranule, kSlabSize);
    if (!slab) return nullptr;
    try {
      slabs_.push_back(slab);
    } catch (const std::bad_alloc&) {
      std::free(slab);
      return nullptr;
    }
    cursor_ = static_cast<char*>(slab);
    limit_ = cursor_ + kSlabSize;
  }
  void* p = cursor_;
  cursor_ += size;
  return p;
}

inline void* LuaAllocator::Allocate(size_t size) {
  if (size > kMaxSmall) return std::malloc(size);
  const size_t cls = ClassOf(size);
  if (FreeBlock* b = free_[cls]) {
    free_[cls] = b->next;
    return b;
  }
  return Refill(cls);
}

inline void LuaAllocator::Release(void* ptr, size_t size) {
  if (size > kMaxSmall) {
    std::free(ptr);
    return;
  }
  auto* b = static_cast<FreeBlock*>(ptr);
  const size_t cls = ClassOf(size);
  b->next = free_[cls];
  free_[cls] = b;
}

bool LuaAllocator::Pooled() {
#ifdef LUMORA_LUA_PLAIN_HEAP
  return false;
#else
  return true;
#endif
}

void* LuaAllocator::Alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* self = static_cast<LuaAllocator*>(ud);
  if (!ptr) osize = 0;  // osize is then a type tag
  if (nsize > osize && self->limit_bytes_ != 0 && self->in_use_ - osize + nsize > self->limit_bytes_) return nullptr;
  void* p = self->Resize(ptr, osize, nsize);
  if (p || nsize == 0) self->in_use_ = self->in_use_ - osize + nsize;
  return p;
}

inline void* LuaAllocator::Resize(void* ptr, size_t osize, size_t nsize) {
#ifdef LUMORA_LUA_PLAIN_HEAP
  (void)osize;
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, nsize);
#else
  if (!ptr) return nsize ? Allocate(nsize) : nullptr;
  if (nsize == 0) {
    Release(ptr, osize);
    return nullptr;
  }
  if (osize > kMaxSmall && nsize > kMaxSmall) return std::realloc(ptr, nsize);
  if (osize <= kMaxSmall && nsize <= kMaxSmall && ClassOf(osize) == ClassOf(nsize)) return ptr;
  void* p = Allocate(nsize);
  if (!p) return nullptr;  // the old block stays valid, as with realloc
  std::memcpy(p, ptr, osize < nsize ? osize : nsize);
  Release(ptr, osize);
  return p;
#endif
}

}  // namespace shell::lua
