#pragma once
// Localized tip texts of the loading screen, by tip key: the built-in JSON table
// "I18nLoadingConfig" (an array of {"id": key, "<code>": text, ...}), loaded on first use,
// in the player's language. Main thread only.
#include <map>
#include <string>

namespace shell {

class LoadingTip {
 public:
  // tip id -> (language code -> text)
  static inline std::map<std::string, std::map<std::string, std::string>> tips;
  static inline bool loaded = false;
  // Device language name -> language code.
  static const std::map<std::string, std::string>& languages();

  // The text of `id` in the player's language; "" for an empty id; `id` itself when the
  // table has no entry or no text in that language.
  static std::string GetTip(const std::string& id);
  // The language code tips are shown in: the preference "LANGUAGE_CACHE" when it is a known
  // code, else the device language's code, else "en".
  static std::string LanguageCode();
  // Does nothing (kept for the scripts).
  static void Reset() {}
  // Parses a tip table, replacing `tips`; entries that are no objects or have no string
  // "id" are skipped, and members that are no strings are ignored. Returns the entries kept.
  static size_t Load(const std::string& json);
};

}  // namespace shell
