#include "platform/render/Tilemap.h"

#include <algorithm>
#include <stdexcept>

namespace shell {
namespace {
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

uint64_t Tilemap::ChunkKey(int cx, int cy, int z) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(cx) & 0x1fffff) << 43) |
         (static_cast<uint64_t>(static_cast<uint32_t>(cy) & 0x1fffff) << 22) |
         (static_cast<uint64_t>(static_cast<uint32_t>(z) & 0x3fffff));
}

uint16_t Tilemap::PaletteIndex(TileBase* tile) {
  for (size_t i = 0; i < palette_.size(); ++i)
    if (palette_[i].Get() == tile) return static_cast<uint16_t>(i + 1);
  if (palette_.size() >= 65535) throw std::length_error("Tilemap: more than 65535 distinct tiles");
  palette_.emplace_back(tile);
  return static_cast<uint16_t>(palette_.size());
}

void Tilemap::SetTile(Vector3Int c, TileBase* tile) {
  int cx = FloorDiv(c.x, kChunk), cy = FloorDiv(c.y, kChunk);
  uint64_t key = ChunkKey(cx, cy, c.z);
  Chunk* chunk = key == lastKey_ ? lastChunk_ : nullptr;
  if (!chunk) {
    auto it = chunks_.find(key);
    if (it == chunks_.end()) {
      if (!tile) return;
      it = chunks_.emplace(key, std::make_unique<Chunk>()).first;
      it->second->fill(0);
    }
    chunk = it->second.get();
    lastKey_ = key;
    lastChunk_ = chunk;
  }
  uint16_t& slot = (*chunk)[(c.y - cy * kChunk) * kChunk + (c.x - cx * kChunk)];
  uint16_t value = tile ? PaletteIndex(tile) : 0;
  if (slot == 0 && value != 0) ++count_;
  if (slot != 0 && value == 0) --count_;
  slot = value;
  if (tile) {
    if (!any_) {
      minX_ = maxX_ = c.x, minY_ = maxY_ = c.y, minZ_ = maxZ_ = c.z;
      any_ = true;
    } else {
      minX_ = std::min(minX_, c.x), maxX_ = std::max(maxX_, c.x);
      minY_ = std::min(minY_, c.y), maxY_ = std::max(maxY_, c.y);
      minZ_ = std::min(minZ_, c.z), maxZ_ = std::max(maxZ_, c.z);
    }
  }
}

TileBase* Tilemap::GetTile(Vector3Int c) const {
  int cx = FloorDiv(c.x, kChunk), cy = FloorDiv(c.y, kChunk);
  auto it = chunks_.find(ChunkKey(cx, cy, c.z));
  if (it == chunks_.end()) return nullptr;
  uint16_t v = (*it->second)[(c.y - cy * kChunk) * kChunk + (c.x - cx * kChunk)];
  return v ? palette_[v - 1].Get() : nullptr;
}

void Tilemap::ClearAllTiles() {
  chunks_.clear();
  palette_.clear();
  count_ = 0;
  any_ = false;
  minX_ = minY_ = minZ_ = 0;
  maxX_ = maxY_ = maxZ_ = -1;
  lastKey_ = ~0ull;
  lastChunk_ = nullptr;
}

Vector3Int Tilemap::size() const {
  if (!any_) return {};
  return {maxX_ - minX_ + 1, maxY_ - minY_ + 1, maxZ_ - minZ_ + 1};
}

}  // namespace shell
