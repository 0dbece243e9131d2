#include "platform/ui/UiTexture.h"

#include "platform/assets/Asset.h"

namespace shell {

UiTexture::~UiTexture() = default;

int UiTexture::width() const {
  Texture2D* t = native_.Get();
  return t ? t->width() : 0;
}

int UiTexture::height() const {
  Texture2D* t = native_.Get();
  return t ? t->height() : 0;
}

void UiTexture::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (unloadOnDispose_)
    if (Texture2D* t = native_.Get()) AssetStore::Unload(t);
  native_.Reset();
}

}  // namespace shell
