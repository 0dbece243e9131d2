#include "platform/ui/BuiltinResources.h"

#include <fstream>
#include <iterator>

#include "platform/base/Settings.h"
#include "platform/host/AndroidHelper.h"

namespace shell {
namespace {
bool SafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    std::string_view seg = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

std::optional<std::vector<uint8_t>> BuiltinResources::Load(std::string_view name) {
  if (!SafeName(name)) return std::nullopt;
  try {
    return AndroidHelper::getAssetBytes("builtin/" + std::string(name));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> BuiltinResources::LoadText(std::string_view name) {
  auto bytes = Load(name);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<uint8_t>> BuiltinResources::LoadFont(std::string_view name) {
  if (!SafeName(name)) return std::nullopt;
  std::string n(name);
  if (auto b = Load("fonts/" + n)) return b;
  if (auto b = Load("fonts/" + n + ".ttf")) return b;
  std::string dir = Settings::Get("ui.font_dir", "/usr/share/fonts/truetype/dejavu");
  if (auto b = ReadFile(dir + "/" + n)) return b;
  return ReadFile(dir + "/" + n + ".ttf");
}

}  // namespace shell
