#include "game/GameFonts.h"

#include "engine/Log.h"

namespace shell {
namespace {
std::vector<GameFontRegistration>& List() {
  static std::vector<GameFontRegistration> list;
  return list;
}
}  // namespace

void GameFonts::Register(const std::string& path, const std::string& alias) {
  // No built-in font objects exist in the headless shell; the alias is registered without one.
  List().push_back({alias, path, false});
  Log::Debug("font {0} registered as {1}", path, alias);
}

const std::vector<GameFontRegistration>& GameFonts::Registrations() { return List(); }
void GameFonts::ClearRegistrations() { List().clear(); }

}  // namespace shell
