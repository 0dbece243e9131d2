#include "platform/ui/UiImage.h"
#include "platform/ui/UiPackage.h"

namespace shell {

void UiLoader::SetUrl(std::string url) {
  if (url == url_ && !url.empty()) return;
  Clear();
  url_ = std::move(url);
  failed_ = false;
  if (url_.empty()) return;
  if (url_.starts_with("ui://")) {
    auto [pkg, item] = UiPackage::GetItemByURL(url_);
    if (pkg && item && item->type == UiItemType::Image) {
      texture_ = pkg->GetTexture(*item);
      failed_ = !texture_;
      return;
    }
  }
  external_ = true;
  LoadExternal();
}

void UiLoader::SetTexture(std::shared_ptr<UiTexture> texture) {
  Clear();
  url_.clear();
  texture_ = std::move(texture);
  failed_ = false;
}

void UiLoader::LoadExternal() { OnExternalLoadFailed(); }

void UiLoader::FreeExternal(const std::shared_ptr<UiTexture>&) {}

void UiLoader::OnExternalLoadSuccess(std::shared_ptr<UiTexture> texture) {
  if (isDisposed()) return;
  texture_ = std::move(texture);
  failed_ = !texture_;
  if (texture_ && width() == 0 && height() == 0) SetSize(float(texture_->width()), float(texture_->height()));
}

void UiLoader::OnExternalLoadFailed() {
  if (isDisposed()) return;
  texture_.reset();
  failed_ = true;
}

void UiLoader::Clear() {
  if (external_ && texture_) FreeExternal(texture_);
  external_ = false;
  texture_.reset();
}

void UiLoader::OnDispose() { Clear(); }

}  // namespace shell
