#include "sdk/SecretMask.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell::Lumora {
namespace {

bool IsSecretName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 4> kParts{"sign", "token", "password", "secret"};
  return std::any_of(kParts.begin(), kParts.end(), [&](std::string_view p) { return lower.find(p) != std::string::npos; });
}

// End of the quoted string starting at `open` (index one past its closing quote, or the text's end).
size_t StringEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

size_t SkipSpace(std::string_view text, size_t i) {
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace

std::string MaskSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const size_t keyEnd = StringEnd(text, i);
    const std::string_view key = text.substr(i + 1, keyEnd > i + 1 ? keyEnd - i - 2 : 0);
    out.append(text.substr(i, keyEnd - i));
    i = keyEnd;
    size_t colon = SkipSpace(text, i);
    if (colon >= text.size() || text[colon] != ':' || !IsSecretName(key)) continue;
    const size_t value = SkipSpace(text, colon + 1);
    out.append(text.substr(i, value - i));
    i = value;
    if (value >= text.size()) break;
    size_t valueEnd;
    if (text[value] == '"') {
      valueEnd = StringEnd(text, value);
      out += "\"***\"";
    } else if (text[value] == '{' || text[value] == '[') {
      continue;  // a nested record: its own members are looked at one by one
    } else {
      valueEnd = text.find_first_of(",}] \t\r\n", value);
      if (valueEnd == std::string_view::npos) valueEnd = text.size();
      out += "***";
    }
    i = valueEnd;
  }
  return out;
}

}  // namespace shell::Lumora
