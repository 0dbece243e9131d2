// Util: material, sprite and texture helpers.
#include <memory>
#include <stdexcept>

#include "engine/Util.h"
#include "platform/assets/Asset.h"

namespace shell {

Material* Util::GetNewMat(const Material* mat) {
  return mat ? AssetStore::Adopt(std::make_unique<Material>(*mat)) : nullptr;
}

Sprite* Util::SpriteCreate(Texture2D* texture, Rect rect, Vector2 pivot) {
  Sprite* sprite = AssetStore::Adopt(std::unique_ptr<Sprite>(Sprite::Create(texture, rect, pivot)));
  AssetStore::MarkUses(sprite, texture);  // the texture stays while the sprite needs it
  return sprite;
}

std::string Util::Tex2Base64(Texture2D* ntex) {
  if (!ntex) throw std::invalid_argument("Tex2Base64: texture is null");
  RenderTexture* rt = RenderTexture::GetTemporary(150, 150);
  Graphics::Blit(*ntex, *rt);
  RenderTexture* previous = RenderTexture::active();
  RenderTexture::SetActive(rt);
  Texture2D shot(150, 150, TextureFormat::RGB24);
  shot.ReadPixels(Rect{0, 0, 150, 150}, 0, 0);
  shot.Apply();
  RenderTexture::SetActive(previous);
  RenderTexture::ReleaseTemporary(rt);
  return ToBase64String(shot.EncodeToPNG());
}

}  // namespace shell
