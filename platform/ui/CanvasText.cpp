#include "platform/ui/CanvasText.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/Transform.h"
#include "platform/ui/BuiltinResources.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/UiTextField.h"

namespace shell {
namespace {
uint32_t To8(float v) { return uint32_t(v <= 0 ? 0 : v >= 1 ? 255 : std::lround(v * 255.f)); }
}  // namespace

CanvasText::CanvasText() : field_(std::make_unique<UiTextField>()) { field_->SetAutoSize(UiAutoSize::None); }

CanvasText::~CanvasText() = default;

void CanvasText::SetFont(std::string name) {
  font_ = std::move(name);
  fontResolved_ = false;
}

Rect CanvasText::RectOn(Vector2 canvasSize) const {
  const Vector2 lo{canvasSize.x * anchorMin.x, canvasSize.y * anchorMin.y};
  const Vector2 hi{canvasSize.x * anchorMax.x, canvasSize.y * anchorMax.y};
  const Vector2 size{hi.x - lo.x + sizeDelta.x, hi.y - lo.y + sizeDelta.y};
  const Vector3 offset = transform()->localPosition();
  const Vector2 at{lo.x + (hi.x - lo.x) * pivot.x + offset.x, lo.y + (hi.y - lo.y) * pivot.y + offset.y};
  return {at.x - size.x * pivot.x, at.y - size.y * pivot.y, size.x, size.y};
}

void CanvasText::Draw(UiPicture& picture) {
  if (!fontResolved_) {
    fontResolved_ = true;
    if (!font_.empty() && !FontManager::FindFont(font_))
      if (auto bytes = BuiltinResources::LoadFont(font_)) FontManager::RegisterFontBytes(font_, std::move(*bytes));
  }
  const Rect r = RectOn({float(picture.width), float(picture.height)});
  if (r.width <= 0 || r.height <= 0 || text.empty()) return;
  UiTextFormat f = field_->textFormat();
  f.font = font_;
  f.size = float(std::max(fontSize, 1));
  f.color = (To8(color.r) << 24) | (To8(color.g) << 16) | (To8(color.b) << 8) | To8(color.a);
  field_->SetTextFormat(f);
  if (field_->text() != text) field_->SetText(text);
  field_->SetSize(r.width, r.height);
  // The picture's rows run from the top.
  field_->SetPosition(r.x, float(picture.height) - (r.y + r.height));
  UiRenderer::Draw(*field_, picture, 1);
}

}  // namespace shell
