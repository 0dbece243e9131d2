#include "platform/ui/TextFit.h"

#include <stdexcept>

namespace shell {

void SetFitMaxHeight(UiTextField& field, std::optional<int> defaultType) {
  int mode = defaultType.value_or(int(UiAutoSize::Height));
  if (mode < 0 || mode > 4) throw std::invalid_argument("auto-size mode must be 0..4, got " + std::to_string(mode));
  const float maxHeight = field.height();
  if (field.autoSize() != UiAutoSize(mode)) field.SetAutoSize(UiAutoSize(mode));
  if (field.textHeight() > maxHeight + 0.01f) {
    field.SetSize(field.width(), maxHeight);
    field.SetAutoSize(UiAutoSize::Shrink);
  }
}

void SetFitMaxHeight(UiLabel& label, std::optional<int> defaultType) {
  if (UiTextField* f = label.GetTextField()) SetFitMaxHeight(*f, defaultType);
}

void SetFont(UiTextField& field, const std::string& fontName, bool isBold) {
  UiTextFormat& f = field.mutableTextFormat();
  f.font = fontName;
  f.bold = isBold;
  field.ApplyFormat();
}

}  // namespace shell
