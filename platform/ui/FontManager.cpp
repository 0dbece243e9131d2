#include "platform/ui/FontManager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"

namespace shell {
namespace {
struct State {
  std::map<std::string, std::shared_ptr<UiFont>, std::less<>> fonts;
  std::map<std::string, std::string, std::less<>> aliases;  // alias -> font name
  std::shared_ptr<UiFont> regular, bold;
  bool triedDefault = false;
  std::vector<std::shared_ptr<UiFont>> fallbacks;
  bool triedFallbacks = false;
};
State& S() {
  static State s;
  return s;
}

std::shared_ptr<UiFont> LoadFile(const std::string& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return UiFont::FromBytes(name, std::move(bytes));
}
}  // namespace

void FontManager::RegisterFont(std::shared_ptr<UiFont> font, std::string_view alias) {
  if (!font) {
    // An alias of no font: registered, and text naming it uses the default font.
    if (!alias.empty()) {
      S().aliases.erase(std::string(alias));
      S().fonts[std::string(alias)] = nullptr;
    }
    return;
  }
  S().aliases.erase(font->name());
  S().fonts[font->name()] = font;
  if (!alias.empty() && alias != font->name()) {
    if (auto f = S().fonts.find(alias); f != S().fonts.end()) S().fonts.erase(f);
    S().aliases[std::string(alias)] = font->name();
  }
}

std::shared_ptr<UiFont> FontManager::RegisterFontBytes(std::string_view name, std::vector<uint8_t> bytes,
                                                       std::string_view alias) {
  auto font = UiFont::FromBytes(std::string(name), std::move(bytes));
  if (font) RegisterFont(font, alias);
  return font;
}

bool FontManager::UnregisterFont(std::string_view name) {
  if (auto a = S().aliases.find(name); a != S().aliases.end()) {
    S().aliases.erase(a);
    return true;
  }
  auto f = S().fonts.find(name);
  if (f == S().fonts.end()) return false;
  S().fonts.erase(f);
  return true;
}

std::shared_ptr<UiFont> FontManager::FindFont(std::string_view name) {
  std::string_view target = name;
  if (auto a = S().aliases.find(name); a != S().aliases.end()) target = a->second;
  auto f = S().fonts.find(target);
  return f == S().fonts.end() ? nullptr : f->second;
}

std::shared_ptr<UiFont> FontManager::GetFont(std::string_view name, bool bold) {
  if (!name.empty())
    if (auto f = FindFont(name)) return f;
  return DefaultFont(bold);
}

std::shared_ptr<UiFont> FontManager::DefaultFont(bool bold) {
  State& s = S();
  if (!s.triedDefault) {
    s.triedDefault = true;
    std::string path = Settings::Get("ui.default_font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    s.regular = LoadFile(path, "DejaVu Sans");
    if (!s.regular) EngineLog::Write(LogType::Error, "FontManager: default font '" + path + "' cannot be loaded");
    std::string boldPath = path;
    if (auto dot = boldPath.rfind(".ttf"); dot != std::string::npos) boldPath.insert(dot, "-Bold");
    s.bold = LoadFile(boldPath, "DejaVu Sans Bold");
  }
  if (bold && s.bold) return s.bold;
  return s.regular;
}

std::shared_ptr<UiFont> FontManager::FaceFor(const std::shared_ptr<UiFont>& font, uint32_t codepoint) {
  if (font && font->HasGlyph(codepoint)) return font;
  if (codepoint < 0x80) return font;  // ASCII the main font lacks: no search
  State& s = S();
  if (!s.triedFallbacks) {
    s.triedFallbacks = true;
    std::string list = Settings::Get("ui.fallback_fonts", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(';', start);
      std::string path = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!path.empty()) {
        if (auto f = LoadFile(path, path)) s.fallbacks.push_back(std::move(f));
        else EngineLog::Write(LogType::Warning, "FontManager: fallback font '" + path + "' cannot be loaded");
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (auto& f : s.fallbacks)
    if (f->HasGlyph(codepoint)) return f;
  return font;
}

std::vector<std::string> FontManager::Names() {
  std::vector<std::string> names;
  for (auto& [n, _] : S().fonts) names.push_back(n);
  for (auto& [n, _] : S().aliases) names.push_back(n);
  std::sort(names.begin(), names.end());
  return names;
}

void FontManager::Clear() {
  S().fonts.clear();
  S().aliases.clear();
}

}  // namespace shell
