#include "platform/lua/LuaAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace shell::lua {
namespace {

void* Call(LuaAllocator& a, void* p, size_t osize, size_t nsize) { return LuaAllocator::Alloc(&a, p, osize, nsize); }

void Fill(void* p, size_t n, uint8_t tag) {
  auto* b = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(tag + i * 31);
}

bool Holds(const void* p, size_t n, uint8_t tag) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != uint8_t(tag + i * 31)) return false;
  return true;
}

TEST(LuaAllocatorTest, ResizingKeepsTheCommonPrefix) {
  struct Case {
    size_t from, to;
  };
  const Case cases[] = {
      {10, 16},    // same size class
      {16, 17},    // next class
      {100, 500},  // far within the small range
      {500, 513},  // small to large
      {600, 100},  // large to small
      {513, 4000}, // large to large
      {48, 1},     // shrink within the small range
  };
  LuaAllocator a;
  for (const Case& c : cases) {
    void* p = Call(a, nullptr, 5 /* a type tag */, c.from);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    Fill(p, c.from, 7);
    void* q = Call(a, p, c.from, c.to);
    EXPECT_TRUE(Holds(q, std::min(c.from, c.to), 7)) << c.from << " -> " << c.to;
    EXPECT_EQ(Call(a, q, c.to, 0), nullptr);
  }
}

// Random allocation, resizing and freeing; every live block keeps its own bytes, so
// blocks handed out twice or overlapping show up as damaged contents.
TEST(LuaAllocatorTest, RandomTrafficKeepsBlocksApart) {
  struct Block {
    void* p = nullptr;
    size_t size = 0;
    uint8_t tag = 0;
  };
  LuaAllocator a;
  std::vector<Block> blocks(1500);
  std::mt19937 rng(12345);
  auto randomSize = [&] {
    uint32_t r = rng() % 100;
    return r < 85 ? 1 + rng() % 512 : r < 97 ? 513 + rng() % 2048 : 1 + rng() % 70000;
  };
  for (int step = 0; step < 200000; ++step) {
    Block& b = blocks[rng() % blocks.size()];
    if (b.p) {
      ASSERT_TRUE(Holds(b.p, b.size, b.tag)) << "block damaged at step " << step;
    }
    uint32_t op = rng() % 3;
    if (!b.p) {
      b.size = randomSize();
      b.p = Call(a, nullptr, 0, b.size);
    } else if (op == 0) {
      Call(a, b.p, b.size, 0);
      b.p = nullptr;
      continue;
    } else {
      size_t n = randomSize();
      b.p = Call(a, b.p, b.size, n);
      ASSERT_TRUE(Holds(b.p, std::min(n, b.size), b.tag)) << "resize lost bytes at step " << step;
      b.size = n;
    }
    b.tag = uint8_t(step);
    Fill(b.p, b.size, b.tag);
  }
  for (Block& b : blocks) {
    if (!b.p) continue;
    EXPECT_TRUE(Holds(b.p, b.size, b.tag));
    Call(a, b.p, b.size, 0);
  }
}

TEST(LuaAllocatorTest, FreedSmallBlocksAreReused) {
  if (!LuaAllocator::Pooled()) GTEST_SKIP() << "sanitizer build: blocks come from the C heap";
  LuaAllocator a;
  std::vector<void*> ps;
  size_t first = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5000; ++i) ps.push_back(Call(a, nullptr, 0, 40 + size_t(i % 3) * 100));
    if (round == 0) first = a.SlabBytes();
    EXPECT_EQ(a.SlabBytes(), first) << "round " << round << " took new slabs";
    for (int i = 0; i < 5000; ++i) Call(a, ps[size_t(i)], 40 + size_t(i % 3) * 100, 0);
    ps.clear();
  }
}

// Exhaustion is reported as null (Lua then collects or raises a memory error) and a failed
// resize leaves the old block as it was.
TEST(LuaAllocatorTest, ExhaustionReturnsNullAndKeepsTheOldBlock) {
  if (!LuaAllocator::Pooled()) GTEST_SKIP() << "sanitizer build: huge requests are reported by the sanitizer";
  const size_t huge = size_t(1) << 46;
  LuaAllocator a;
  EXPECT_EQ(Call(a, nullptr, 0, huge), nullptr);
  for (size_t from : {size_t(40), size_t(4000)}) {
    void* p = Call(a, nullptr, 0, from);
    Fill(p, from, 3);
    EXPECT_EQ(Call(a, p, from, huge), nullptr) << from;
    EXPECT_TRUE(Holds(p, from, 3)) << from;
    Call(a, p, from, 0);
  }
}

}  // namespace
}  // namespace shell::lua
