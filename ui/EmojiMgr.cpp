#include "ui/EmojiMgr.h"

#include <cstdio>
#include <stdexcept>

#include "platform/ui/UiPackage.h"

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
  return Utf32ToUtf8(std::u32string(1, char32_t(cp)));
}

std::string EmojiMgr::EmojiTo16String(const std::string& emoji) {
  std::u32string u = Utf8ToUtf32(emoji);
  if (u.empty()) return {};
  uint32_t cp = u[0];
  // Surrogate halves encoded one by one still name one character.
  if (cp >= 0xd800 && cp <= 0xdbff && u.size() > 1 && u[1] >= 0xdc00 && u[1] <= 0xdfff)
    cp = 0x10000 + ((cp - 0xd800) << 10) + (uint32_t(u[1]) - 0xdc00);
  return Hex(cp);
}

void EmojiMgr::TextInputAddEmoji(UiTextInput& input, const std::string& resName) {
  input.ReplaceSelection(GetEmojiByResName(resName));
}

}  // namespace shell
