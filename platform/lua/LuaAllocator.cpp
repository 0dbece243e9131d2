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
    if (!Admit(kSlabSize)) return nullptr;
    void* slab = std::aligned_alloc(kGranule, kSlabSize);
    if (!slab) return nullptr;
    try {
      slabs_.push_back(slab);
    } catch (const std::bad_alloc&) {
      std::free(slab);
      return nullptr;
    }
    held_ += kSlabSize;
    cursor_ = static_cast<char*>(slab);
    limit_ = cursor_ + kSlabSize;
  }
  void* p = cursor_;
  cursor_ += size;
  return p;
}

inline void* LuaAllocator::Allocate(size_t size) {
  if (size > kMaxSmall) {
    if (!Admit(size)) return nullptr;
    void* p = std::malloc(size);
    if (p) held_ += size;
    return p;
  }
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
    held_ -= size;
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

// The cap is checked where the heap grows: new slabs and large blocks in the pooled heap,
// every block in the plain one. Blocks reused from the free lists cost no accounting.
void* LuaAllocator::Alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* self = static_cast<LuaAllocator*>(ud);
#ifdef LUMORA_LUA_PLAIN_HEAP
  if (!ptr) osize = 0;  // osize is then a type tag
  if (nsize == 0) {
    std::free(ptr);
    self->held_ -= osize;
    return nullptr;
  }
  if (nsize > osize && !self->Admit(nsize - osize)) return nullptr;
  void* p = std::realloc(ptr, nsize);
  if (p) self->held_ = self->held_ - osize + nsize;
  return p;
#else
  if (!ptr) return nsize ? self->Allocate(nsize) : nullptr;  // osize is then a type tag
  if (nsize == 0) {
    self->Release(ptr, osize);
    return nullptr;
  }
  if (osize > kMaxSmall && nsize > kMaxSmall) {
    if (nsize > osize && !self->Admit(nsize - osize)) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (p) self->held_ = self->held_ - osize + nsize;
    return p;
  }
  if (osize <= kMaxSmall && nsize <= kMaxSmall && ClassOf(osize) == ClassOf(nsize)) return ptr;
  void* p = self->Allocate(nsize);
  if (!p) return nullptr;  // the old block stays valid, as with realloc
  std::memcpy(p, ptr, osize < nsize ? osize : nsize);
  self->Release(ptr, osize);
  return p;
#endif
}

}  // namespace shell::lua
