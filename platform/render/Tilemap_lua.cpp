#include "platform/assets/Asset.h"
#include "platform/lua/Lua.h"
#include "platform/render/Tilemap.h"

namespace shell {

LUMORA_LUA_BINDING(Tilemap) {
  lua::Class<TileBase>("TileBase", "A tile that cells of a tile map can show")
      .Constructor([](std::string name) { return AssetStore::Adopt(std::make_unique<TileBase>(std::move(name))); },
                   "(name) A new tile (kept by the asset store)")
      .Property("name", &TileBase::name);
  lua::Class<Tilemap>("Tilemap", "A grid of cells, each showing one tile or none")
      .Base<Component>()
      .Method(
          "GetTile",
          [](const Tilemap& m, int x, int y, int z) {
            return m.GetTile({x, y, z});
          },
          "(x, y, z) The tile of a cell, or nil")
      .Method(
          "SetTile",
          [](Tilemap& m, int x, int y, int z, TileBase* tile) {
            m.SetTile({x, y, z}, tile);
          },
          "(x, y, z, tile) Sets the tile of a cell (nil clears it)")
      .Method(
          "HasTile",
          [](const Tilemap& m, int x, int y, int z) {
            return m.HasTile({x, y, z});
          },
          "(x, y, z)")
      .Method("ClearAllTiles", &Tilemap::ClearAllTiles)
      .Method(
          "GetSize",
          [](const Tilemap& m) {
            Vector3Int s = m.size();
            return std::tuple<int, int, int>(s.x, s.y, s.z);
          },
          "Extent of the cells set since the last clear: x, y, z")
      .Property("tileCount", &Tilemap::tileCount);
}

}  // namespace shell
