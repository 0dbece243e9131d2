#pragma once
// A picture shown by images and loaders: a texture, or a region of one. A package's pictures
// belong to the package; a texture wrapped for a loader may be marked to unload its pixels
// when the wrapper is disposed. Main thread only.
#include <memory>

#include "platform/assets/Texture.h"
#include "platform/scene/Object.h"

namespace shell {

class UiTexture {
 public:
  explicit UiTexture(Texture2D* texture) : native_(texture) {}
  ~UiTexture();

  // The wrapped texture, or null once unloaded.
  Texture2D* native() const { return native_.Get(); }
  int width() const;
  int height() const;
  // With true, Dispose also unloads the wrapped texture's pixels (handles read null).
  void SetUnloadOnDispose(bool unload) { unloadOnDispose_ = unload; }
  bool unloadOnDispose() const { return unloadOnDispose_; }
  // Lets go of the texture; unloads it when so marked. Disposing twice is harmless.
  void Dispose();
  bool disposed() const { return disposed_; }

 private:
  Ref<Texture2D> native_;
  bool unloadOnDispose_ = false;
  bool disposed_ = false;
};

}  // namespace shell
