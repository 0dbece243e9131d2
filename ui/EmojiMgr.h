#pragma once
// The emoji table of rich text: code point -> the package picture drawn for it. One object,
// created on first use. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/UiTextField.h"

namespace shell {

class EmojiMgr {
 public:
  static EmojiMgr& getInstance();

  // The map rich-text fields draw emoji from (shared: later additions show too).
  std::shared_ptr<UiEmojiMap> GetEmoji() const { return _emoji; }
  // Adds the item of package pkgName named by key in lower-case hexadecimal, when it exists.
  // A key already present raises std::invalid_argument. resName is not used.
  void AddEmoji(uint32_t key, const std::string& pkgName, const std::string& resName);
  // The UTF-8 character whose code point is resName read as hexadecimal; a bad number
  // raises std::invalid_argument.
  static std::string GetEmojiByResName(const std::string& resName);
  // Lower-case hexadecimal code point of the first character (a surrogate pair is one).
  static std::string EmojiTo16String(const std::string& emoji);
  static void TextInputAddEmoji(UiTextInput& input, const std::string& resName);
  void ClearAll() { _emoji->clear(); }

  std::shared_ptr<UiEmojiMap> _emoji = std::make_shared<UiEmojiMap>();
  UiMarkupParser UbbParser;

 private:
  EmojiMgr() = default;
};

}  // namespace shell
