#pragma once
// Registration of the game's fonts with the UI framework: the font object is loaded from the
// built-in resources by path and registered under an alias, so UI text naming the alias uses
// Main thread only.
#include <string>
#include <vector>

namespace shell {

struct GameFontRegistration {
  std::string alias;
  std::string path;
  bool hasFont = false;  // the built-in resources held a font object for the path
};

class GameFonts {
 public:
  // Loads the font at `path` and registers it under `alias`; a missing font still
  // registers the alias (with no font object behind it).
  static void Register(const std::string& path, const std::string& alias);
  // Every registration made so far, oldest first.
  static const std::vector<GameFontRegistration>& Registrations();
  static void ClearRegistrations();
};

}  // namespace shell
