#include "platform/assets/Sprite.h"

#include <stdexcept>

namespace shell {

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot) {
  if (!texture) throw std::invalid_argument("Sprite.Create: texture is null");
  if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.x + rect.width > texture->width() ||
      rect.y + rect.height > texture->height())
    throw std::invalid_argument("Sprite.Create: rectangle outside the texture");
  return new Sprite(texture, rect, pivot);
}

void Sprite::Destroy(Sprite* sprite) { delete sprite; }

}  // namespace shell
