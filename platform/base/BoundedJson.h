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
  static constexpr int kMaxDepth = 128;

  // Parses `text`. Throws nlohmann::json::parse_error for malformed text and for nesting
  // deeper than `maxDepth` (checked by a linear scan before the parser runs).
  static nlohmann::json Parse(std::string_view text, int maxDepth = kMaxDepth);
  template <class It>
  static nlohmann::json Parse(It first, It last, int maxDepth = kMaxDepth) {
    if (first == last) return Parse(std::string_view(), maxDepth);
    return Parse(std::string_view(reinterpret_cast<const char*>(&*first), static_cast<size_t>(last - first)),
                 maxDepth);
  }

  // A serialized excerpt of `v` for messages: at most `maxChars` characters, containers
  // deeper than a few levels shown as "[...]" / "{...}". Never recurses without bound.
  static std::string Excerpt(const nlohmann::json& v, size_t maxChars = 200);
};

}  // namespace shell
