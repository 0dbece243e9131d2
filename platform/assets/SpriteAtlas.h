#pragma once
// A sprite atlas: named sprite rectangles on one or more textures of the atlas's bundle.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/base/Math.h"

namespace shell {

class Texture2D;
class Sprite;

class SpriteAtlas final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::SpriteAtlas;
  AssetKind kind() const override { return kKind; }

  struct Entry {
    std::string name;
    Ref<Texture2D> texture;
    Rect rect;       // pixels, origin bottom-left
    Vector2 pivot;   // 0..1 of the rectangle
  };
  void AddEntry(Entry entry) { entries_.push_back(std::move(entry)); }
  size_t spriteCount() const { return entries_.size(); }
  std::vector<std::string> GetSpriteNames() const;
  bool HasSprite(std::string_view name) const;
  // A new sprite for `name` (exact match), owned by the asset store and keeping its texture
  // in use; null when the atlas has no such sprite or its texture was unloaded.
  Sprite* GetSprite(std::string_view name) const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace shell
