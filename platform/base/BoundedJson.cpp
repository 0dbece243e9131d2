#include "platform/base/BoundedJson.h"

namespace shell {
namespace {

constexpr int kExcerptDepth = 4;

// Appends `v` to `out` until `out` holds more than `limit` characters.
void Append(std::string& out, const nlohmann::json& v, int depth, size_t limit) {
  if (out.size() > limit) return;
  if (v.is_structured() && !v.empty() && depth >= kExcerptDepth) {
    out += v.is_array() ? "[...]" : "{...}";
    return;
  }
  if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (out.size() > limit) return;
      if (!first) out += ',';
      first = false;
      Append(out, e, depth + 1, limit);
    }
    out += ']';
  } else if (v.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (out.size() > limit) return;
      if (!first) out += ',';
      first = false;
      out += nlohmann::json(it.key()).dump();
      out += ':';
      Append(out, it.value(), depth + 1, limit);
    }
    out += '}';
  } else {
    out += v.dump();
  }
}

}  // namespace

void BoundedJson::CheckDepth(std::string_view text, int maxDepth) {
  // The parser rejects whatever else is malformed.
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > static_cast<size_t>(maxDepth < 0 ? 0 : maxDepth))
        throw nlohmann::json::parse_error::create(
            101, i + 1, "nesting deeper than " + std::to_string(maxDepth) + " levels", nullptr);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

std::string BoundedJson::Excerpt(const nlohmann::json& v, size_t maxChars) {
  std::string out;
  Append(out, v, 0, maxChars);
  if (out.size() > maxChars) {
    out.resize(maxChars);
    out += "...";
  }
  return out;
}

}  // namespace shell
