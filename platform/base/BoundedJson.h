#pragma once
// JSON from outside the process (bundles, packages, SDK answers, tool inputs) with bounded
// nesting: parsing refuses deeper trees before building them, and error texts show only a
// short, shallow excerpt of a value. Any thread.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

class BoundedJson {
 public:
  // Deepest nesting of arrays and objects accepted from outside.
  static constexpr int kMaxDepth = 100;

  // Parses `text` into J (nlohmann::json or nlohmann::ordered_json). Throws
  // nlohmann::json::parse_error for malformed text and for nesting deeper than `maxDepth`
  // (checked by a linear scan before the parser runs).
  template <class J = nlohmann::json>
  static J Parse(std::string_view text, int maxDepth = kMaxDepth) {
    CheckDepth(text, maxDepth);
    return J::parse(text);
  }
  template <class J = nlohmann::json, class It>
  static J Parse(It first, It last, int maxDepth = kMaxDepth) {
    if (first == last) return Parse<J>(std::string_view(), maxDepth);
    return Parse<J>(std::string_view(reinterpret_cast<const char*>(&*first), static_cast<size_t>(last - first)),
                    maxDepth);
  }
  // Parse() that answers a discarded value (is_discarded()) instead of throwing, for text
  // that is either well-formed and shallow enough or refused as a whole.
  template <class J = nlohmann::json>
  static J ParseOrDiscarded(std::string_view text, int maxDepth = kMaxDepth) {
    try {
      return Parse<J>(text, maxDepth);
    } catch (const nlohmann::json::exception&) {
      return J(J::value_t::discarded);
    }
  }
  // Throws nlohmann::json::parse_error when `text` nests arrays and objects deeper than
  // `maxDepth`; brackets inside strings do not count.
  static void CheckDepth(std::string_view text, int maxDepth = kMaxDepth);

  // A serialized excerpt of `v` for messages: at most `maxChars` characters, containers
  // deeper than a few levels shown as "[...]" / "{...}". Never recurses without bound.
  static std::string Excerpt(const nlohmann::json& v, size_t maxChars = 200);
};

}  // namespace shell
