#pragma once
// Leaf objects that show pictures: an image of a package item, and a loader that shows
// whatever its URL names (a package picture, or an external one the loader type fetches).
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/UiObject.h"
#include "platform/ui/UiTexture.h"

namespace shell {

// RGBA colour, 0xRRGGBBAA.
using UiColor = uint32_t;

class UiImage : public UiObject {
 public:
  UiKind kind() const override { return UiKind::Image; }
  std::shared_ptr<UiTexture> texture;
  UiColor color = 0xffffffff;  // tint multiplied into the picture; a solid fill without one
};

enum class UiFill { None = 0, Scale = 1, ScaleFree = 2 };

class UiLoader : public UiObject {
 public:
  UiKind kind() const override { return UiKind::Loader; }

  const std::string& url() const { return url_; }
  // Shows what `url` names: a "ui://" picture of an added package at once; anything else
  // through LoadExternal. An empty URL clears the loader (FreeExternal for an external one).
  void SetUrl(std::string url);
  // The picture shown, or null.
  const std::shared_ptr<UiTexture>& texture() const { return texture_; }
  // Shows a picture given in code (not through a URL).
  void SetTexture(std::shared_ptr<UiTexture> texture);
  UiFill fill = UiFill::ScaleFree;
  UiColor color = 0xffffffff;
  // Whether the last load failed.
  bool loadFailed() const { return failed_; }

  // Called for a URL that is not a package picture; the default reports failure. A loader
  // type (UiFactory::SetLoaderType) fetches it and answers with OnExternalLoadSuccess or
  // OnExternalLoadFailed, now or later.
  virtual void LoadExternal();
  // Called when an external picture is let go of (URL changed or loader disposed).
  virtual void FreeExternal(const std::shared_ptr<UiTexture>& texture);

  // Answers of an external load; ignored once the loader is disposed.
  void OnExternalLoadSuccess(std::shared_ptr<UiTexture> texture);
  void OnExternalLoadFailed();

 protected:
  void OnDispose() override;

 private:
  void Clear();
  std::string url_;
  std::shared_ptr<UiTexture> texture_;
  bool external_ = false;
  bool failed_ = false;
};

}  // namespace shell
