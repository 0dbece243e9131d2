#pragma once
// The fonts text fields draw with, by name. A field names a font; the name resolves through
// aliases to a registered font, and to the default font when nothing is registered under
// it. The default font is DejaVu Sans (setting "ui.default_font" names another file).
// Main thread only.
//
//   FontManager::RegisterFont(font);               // under font->name()
//   FontManager::RegisterFont(font, "Title");      // also reachable as "Title"
//   FontManager::UnregisterFont("Title");          // drops the alias or the font
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiFont.h"

namespace shell {

class FontManager {
 public:
  // Registers `font` under its own name and, when `alias` is not empty, under `alias` too.
  // A later registration under a name replaces the earlier one. A null font with an alias
  // registers the alias alone: text naming it draws with the default font.
  static void RegisterFont(std::shared_ptr<UiFont> font, std::string_view alias = {});
  // Loads font bytes (TrueType/OpenType) and registers them as `name`; null (and nothing
  // registered) when the bytes are no font.
  static std::shared_ptr<UiFont> RegisterFontBytes(std::string_view name, std::vector<uint8_t> bytes,
                                                   std::string_view alias = {});
  // Removes the font or alias registered under `name`; false when there was none.
  static bool UnregisterFont(std::string_view name);
  // The font registered under `name` (aliases followed), or null.
  static std::shared_ptr<UiFont> FindFont(std::string_view name);
  // The font for a field: FindFont(name), else the default (bold face when asked and found).
  static std::shared_ptr<UiFont> GetFont(std::string_view name, bool bold = false);
  static std::shared_ptr<UiFont> DefaultFont(bool bold = false);
  // The face that draws `codepoint` for `font`: the font itself when it has the glyph, else
  // the first fallback font that has it (setting "ui.fallback_fonts", files separated by
  // ";", default the system's Droid Sans Fallback for CJK), else `font`.
  static std::shared_ptr<UiFont> FaceFor(const std::shared_ptr<UiFont>& font, uint32_t codepoint);
  // Registered names (fonts and aliases), sorted.
  static std::vector<std::string> Names();
  // Drops every registration (the default font stays loaded).
  static void Clear();
};

}  // namespace shell
