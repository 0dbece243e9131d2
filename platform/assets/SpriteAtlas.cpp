#include "platform/assets/SpriteAtlas.h"

#include <memory>

#include "platform/assets/Sprite.h"
#include "platform/assets/Texture.h"

namespace shell {

std::vector<std::string> SpriteAtlas::GetSpriteNames() const {
  std::vector<std::string> out;
  for (auto& e : entries_) out.push_back(e.name);
  return out;
}

bool SpriteAtlas::HasSprite(std::string_view name) const {
  for (auto& e : entries_)
    if (e.name == name) return true;
  return false;
}

Sprite* SpriteAtlas::GetSprite(std::string_view name) const {
  for (auto& e : entries_) {
    if (e.name != name) continue;
    Texture2D* tex = e.texture.Get();
    if (!tex) return nullptr;
    Sprite* s = AssetStore::Adopt(std::unique_ptr<Sprite>(Sprite::Create(tex, e.rect, e.pivot)), true);
    AssetStore::MarkUses(s, tex);
    return s;
  }
  return nullptr;
}

}  // namespace shell
