#include "game/GameFonts.h"

#include "engine/Log.h"
#include "platform/ui/BuiltinResources.h"
#include "platform/ui/FontManager.h"

namespace shell {
namespace {
std::vector<GameFontRegistration>& List() {
  static std::vector<GameFontRegistration> list;
  return list;
}
}  // namespace

void GameFonts::Register(const std::string& path, const std::string& alias) {
  std::shared_ptr<UiFont> font;
  if (auto bytes = BuiltinResources::LoadFont(path)) font = UiFont::FromBytes(path, std::move(*bytes));
  // Without the font the alias is still registered: text naming it draws with the default font.
  FontManager::RegisterFont(font, alias);
  List().push_back({alias, path, font != nullptr});
  Log::Debug("font {0} registered as {1}{2}", path, alias, font ? "" : " (not found, default font)");
}

const std::vector<GameFontRegistration>& GameFonts::Registrations() { return List(); }
void GameFonts::ClearRegistrations() { List().clear(); }

}  // namespace shell
