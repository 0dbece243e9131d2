#include "platform/lua/Lua.h"
#include "ui/EmojiMgr.h"

namespace shell {

LUMORA_LUA_BINDING(EmojiMgr) {
  lua::Class<UiEmojiMap>("UiEmojiMap", "Code point -> emoji picture of rich text")
      .Property("Count", [](UiEmojiMap& m) { return m.size(); })
      .Method("GetUrl", [](UiEmojiMap& m, uint32_t cp) {
        auto it = m.find(cp);
        return it == m.end() ? std::string() : it->second.url;
      }, "(codepoint) The picture's URL, \"\" when none");
  lua::Class<EmojiMgr>("EmojiMgr", "The emoji table of rich text")
      .Static("getInstance", [] { return &EmojiMgr::getInstance(); }, "The single object")
      .Method("GetEmoji", &EmojiMgr::GetEmoji, "The emoji map, for rich text fields")
      .Method("AddEmoji", &EmojiMgr::AddEmoji, "(key, pkgName, resName) The item named by key in hex; a key once")
      .Method("GetEmojiByResName", [](EmojiMgr&, const std::string& resName) { return EmojiMgr::GetEmojiByResName(resName); },
              "(resName) The character of a hex code point")
      .Method("EmojiTo16String", [](EmojiMgr&, const std::string& emoji) { return EmojiMgr::EmojiTo16String(emoji); },
              "(emoji) Hex code point of the first character")
      .Method("TextInputAddEmoji",
              [](EmojiMgr&, UiTextInput& input, const std::string& resName) { EmojiMgr::TextInputAddEmoji(input, resName); },
              "(input, resName) Replaces the selection")
      // The same three as functions of the class table.
      .Static("GetEmojiByResName", &EmojiMgr::GetEmojiByResName, "(resName) The character of a hex code point")
      .Static("EmojiTo16String", &EmojiMgr::EmojiTo16String, "(emoji) Hex code point of the first character")
      .Static("TextInputAddEmoji", &EmojiMgr::TextInputAddEmoji, "(input, resName) Replaces the selection")
      .Method("ClearAll", &EmojiMgr::ClearAll, "Empties the map");
}

}  // namespace shell
