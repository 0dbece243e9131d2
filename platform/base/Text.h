#pragma once
// Text helpers shared by every layer: one strict UTF-8 decoder and its encoders, the ASCII
// case and white-space helpers, and Base64. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point that starts at s[i] (i < s.size()). Returns its length in bytes
// (1 to 4), or 0 when the bytes there are not well-formed UTF-8: a stray continuation
// byte, a sequence cut off or interrupted, an overlong form, a surrogate (U+D800..DFFF)
// or a value above U+10FFFF. `cp` is set only on success.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);
// Appends the UTF-8 form of `cp`; a surrogate or a value above U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
// Whole-text conversions. Each byte that does not start a well-formed sequence becomes
// one U+FFFD; decoding resumes at the next byte.
std::u32string Utf8ToUtf32(std::string_view s);
std::string Utf32ToUtf8(std::u32string_view s);
std::u16string Utf8ToUtf16(std::string_view s);
// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
// Whether the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// ASCII letters lower-cased, every other byte kept (no locale).
std::string Lower(std::string_view s);
// `s` without leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
std::string_view Trim(std::string_view s);

// Standard Base64 (alphabet A-Z a-z 0-9 + /, '=' padding); blanks, tabs and line breaks are
// skipped. Throws std::invalid_argument for a length that is not a multiple of four or a
// character outside the alphabet.
std::vector<uint8_t> FromBase64(std::string_view text);
std::string ToBase64(std::span<const uint8_t> bytes);

}  // namespace shell::text
