#pragma once
// The UI framework's translation source: texts by key, installed from the translation XML
//   <resources><string name="key">text</string>...</resources>
// (elements named "string" with a "name" attribute, at any depth). A headless store until
// the UI framework grows. Main thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class TranslationSource {
 public:
  // Parses `xml` and installs its texts, replacing the previous ones. Throws
  // std::runtime_error (with the position) for malformed XML; the source is then unchanged.
  static void SetXml(std::string_view xml);
  static std::optional<std::string> Get(std::string_view key);
  static size_t Count();
  static void Clear();
};

}  // namespace shell
