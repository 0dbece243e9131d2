#include "launcher/VersionListParser.h"

#include <algorithm>

#include "engine/Util.h"
#include "platform/base/Text.h"

namespace shell {

namespace {

// Calls `line` for each "\n"-separated line (the last one may be empty).
template <class F>
void ForEachLine(std::string_view text, F&& line) {
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      line(text.substr(start));
      return;
    }
    line(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

bool VersionListParser::IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  size_t start = 0;
  while (true) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment.size() > kMaxSegmentBytes || segment == "." || segment == "..") return false;
    for (char c : segment) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f || c == '\\') return false;
    }
    if (end == name.size()) return true;
    start = end + 1;
  }
}

bool VersionListParser::IsValidMD5(std::string_view md5) {
  return md5.size() == 32 &&
         std::all_of(md5.begin(), md5.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<int64_t> VersionListParser::ParseSize(std::string_view text) {
  text = text::Trim(text);
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > kMaxFileBytes) return std::nullopt;
  }
  return value;
}

VersionListParser::Result VersionListParser::Parse(std::string_view text, size_t keepInvalid) {
  Result result;
  ForEachLine(text, [&](std::string_view line) {
    if (line.empty()) return;
    const size_t a = line.find('|');
    const size_t b = a == std::string_view::npos ? a : line.find('|', a + 1);
    const bool threeFields = b != std::string_view::npos && line.find('|', b + 1) == std::string_view::npos;
    const std::string_view first = line.substr(0, a);
    if (threeFields) {
      const std::string_view name = first, md5 = line.substr(a + 1, b - a - 1);
      const auto size = ParseSize(line.substr(b + 1));
      if (IsValidName(name) && IsValidMD5(md5) && size) {
        result.entries.push_back({std::string(name), std::string(md5), *size});
        return;
      }
    }
    if (first.empty()) return;
    if (result.invalid.size() < keepInvalid) result.invalid.push_back(Excerpt(first));
    result.invalidCount += 1;
  });
  return result;
}

std::optional<std::string> VersionListParser::Gunzip(std::span<const uint8_t> bytes, size_t limit, std::string& why) {
  try {
    return Util::UnzipAtMost(bytes, limit);
  } catch (const std::length_error&) {
    why = "the version list inflates past " + std::to_string(limit) + " bytes";
  } catch (const std::exception& e) {
    why = e.what();
  }
  return std::nullopt;
}

std::string VersionListParser::Excerpt(std::string_view text, size_t max) {
  const bool cut = text.size() > max;
  size_t n = std::min(text.size(), max);
  if (cut)
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // not inside a character
  std::string out(text.substr(0, n));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (cut) out += "...";
  return out;
}

}  // namespace shell
