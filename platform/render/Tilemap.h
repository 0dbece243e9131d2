#pragma once
// Tile maps: a grid of cells, each showing one tile (or none). Cells are stored in 64 x 64
// chunks, so large maps cost memory only where tiles are set. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/scene/Component.h"

namespace shell {

struct Vector3Int {
  int x = 0, y = 0, z = 0;
  constexpr bool operator==(const Vector3Int&) const = default;
};

// A tile that cells can show.
class TileBase : public Object {
 public:
  explicit TileBase(std::string name = {}) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class Tilemap : public Component {
 public:
  // Sets (null clears) the tile of a cell.
  void SetTile(Vector3Int cell, TileBase* tile);
  TileBase* GetTile(Vector3Int cell) const;
  bool HasTile(Vector3Int cell) const { return GetTile(cell) != nullptr; }
  void ClearAllTiles();
  // Extent of the cells ever set since the last clear (0 when none).
  Vector3Int size() const;
  Vector3Int origin() const { return {minX_, minY_, minZ_}; }
  size_t tileCount() const { return count_; }

 private:
  static constexpr int kChunk = 64;
  using Chunk = std::array<uint16_t, kChunk * kChunk>;  // palette index + 1, 0 = empty
  static uint64_t ChunkKey(int cx, int cy, int z);
  uint16_t PaletteIndex(TileBase* tile);

  std::unordered_map<uint64_t, std::unique_ptr<Chunk>> chunks_;
  std::vector<Ref<TileBase>> palette_;
  size_t count_ = 0;
  bool any_ = false;
  int minX_ = 0, minY_ = 0, minZ_ = 0, maxX_ = -1, maxY_ = -1, maxZ_ = -1;
  // The chunk touched last, for runs of neighbouring cells.
  mutable uint64_t lastKey_ = ~0ull;
  mutable Chunk* lastChunk_ = nullptr;
};

}  // namespace shell
