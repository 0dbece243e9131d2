// Util: material, sprite and texture helpers.
#include <stdexcept>

#include "engine/Util.h"

namespace shell {

Material* Util::GetNewMat(const Material* mat) { return mat ? new Material(*mat) : nullptr; }

Sprite* Util::SpriteCreate(Texture2D* texture, Rect rect, Vector2 pivot) { return Sprite::Create(texture, rect, pivot); }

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
