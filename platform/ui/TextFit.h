#pragma once
// Fitting text into the height a field was laid out with, and changing a field's font.
// Main thread only.
#include <optional>
#include <string>

#include "platform/ui/UiButton.h"
#include "platform/ui/UiTextField.h"

namespace shell {

// Lays the text out with `defaultType` (height when not given) unless the field already
// has that mode; when the text then is taller than the field's height before the call,
// the field keeps that height and shrinks its text instead.
void SetFitMaxHeight(UiTextField& field, std::optional<int> defaultType = std::nullopt);
// The same for the title field of a label or button; nothing when it has none.
void SetFitMaxHeight(UiLabel& label, std::optional<int> defaultType = std::nullopt);
// Sets font name and bold flag in the field's format and applies it.
void SetFont(UiTextField& field, const std::string& fontName, bool isBold);

}  // namespace shell
