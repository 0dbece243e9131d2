#include "ui/EmojiMgr.h"

#include <cstdio>
#include <stdexcept>

#include "platform/ui/UiPackage.h"
#include "platform/base/Text.h"

namespace shell {

EmojiMgr& EmojiMgr::getInstance() {
  static EmojiMgr instance;
  return instance;
}

namespace {
std::string Hex(uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", cp);
  return buf;
}
}  // namespace

void EmojiMgr::AddEmoji(uint32_t key, const std::string& pkgName, const std::string&) {
  UiPackage* pkg = UiPackage::GetByName(pkgName);
  if (!pkg) return;
  const UiPackageItem* item = pkg->GetItemByName(Hex(key));
  if (!item) return;
  if (_emoji->count(key)) throw std::invalid_argument("EmojiMgr.AddEmoji: an item with the same key has already been added: " + std::to_string(key));
  UiEmoji e;
  e.url = pkg->URLOf(*item);
  e.width = item->width;
  e.height = item->height;
  (*_emoji)[key] = e;
}

std::string EmojiMgr::GetEmojiByResName(const std::string& resName) {
  if (resName.empty() || resName.size() > 8) throw std::invalid_argument("GetEmojiByResName: not a hexadecimal code point: '" + resName + "'");
  char* end = nullptr;
  unsigned long cp = std::strtoul(resName.c_str(), &end, 16);
  if (*end || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
    throw std::invalid_argument("GetEmojiByResName: not a hexadecimal code point: '" + resName + "'");
  return text::Utf32ToUtf8(std::u32string(1, char32_t(cp)));
}

namespace {
// A surrogate half written in the three-byte form of its own (ED A0..BF 80..BF: text that
// crossed UTF-16 one unit at a time); 0 when the bytes at s[i] are not one.
char32_t SurrogateHalf(std::string_view s, size_t i) {
  if (s.size() < i + 3) return 0;
  auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]),
       b2 = static_cast<unsigned char>(s[i + 2]);
  if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
  return 0xD000 | (char32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
}
}  // namespace

std::string EmojiMgr::EmojiTo16String(const std::string& emoji) {
  if (emoji.empty()) return {};
  char32_t cp = 0;
  if (text::DecodeUtf8(emoji, 0, cp) == 0) {
    // Surrogate halves encoded one by one still name one character.
    char32_t hi = SurrogateHalf(emoji, 0), lo = SurrogateHalf(emoji, 3);
    if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF)
      cp = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
    else
      cp = text::kReplacement;
  }
  return Hex(cp);
}

void EmojiMgr::TextInputAddEmoji(UiTextInput& input, const std::string& resName) {
  input.ReplaceSelection(GetEmojiByResName(resName));
}

}  // namespace shell
