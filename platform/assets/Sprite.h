#pragma once
// A sprite: a rectangle of a texture (in pixels) with a pivot (0..1 of the rectangle).
// The texture is referenced weakly. Main thread only.
#include "platform/assets/Texture.h"
#include "platform/base/Math.h"
#include "platform/scene/Object.h"

namespace shell {

class Sprite : public Object {
 public:
  // Throws std::invalid_argument for a null texture or a rectangle outside it.
  static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot);
  // Destroys a sprite made by Create.
  static void Destroy(Sprite* sprite);

  Texture2D* texture() const { return texture_.Get(); }
  Rect rect() const { return rect_; }
  Vector2 pivot() const { return pivot_; }

 private:
  Sprite(Texture2D* texture, Rect rect, Vector2 pivot) : texture_(texture), rect_(rect), pivot_(pivot) {}
  Ref<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
};

}  // namespace shell
