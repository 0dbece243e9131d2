#pragma once
// The engine's built-in resources: files shipped with the application under "builtin/" of
// the in-app area (directory or package), then the engine's own font folder for font files
// (setting "ui.font_dir", default the system's DejaVu folder). Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class BuiltinResources {
 public:
  // The bytes of a built-in resource by relative name ("ui/HotUpdate/package.json"); a
  // name with ".." or a leading "/" is refused (nullopt).
  static std::optional<std::vector<uint8_t>> Load(std::string_view name);
  static std::optional<std::string> LoadText(std::string_view name);
  // A font by name: "builtin/fonts/<name>", then "<name>.ttf" there and in the font folder.
  static std::optional<std::vector<uint8_t>> LoadFont(std::string_view name);
};

}  // namespace shell
