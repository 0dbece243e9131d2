#include "platform/base/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

// One strict decoder for every layer: each row is a byte sequence at the start of a text
// and the length the decoder takes (0: refused), with the code point when taken.
TEST(TextTest, DecodeUtf8AcceptsWellFormedAndRefusesTheRest) {
  struct Row {
    const char* what;
    std::string bytes;
    size_t length;
    char32_t cp;
  } rows[] = {
      {"ascii", "A", 1, U'A'},
      {"NUL", std::string(1, '\0'), 1, 0},
      {"two bytes", "\xC3\xA9", 2, 0xE9},
      {"three bytes", "\xE4\xB8\xAD", 3, 0x4E2D},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
      {"highest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"stray continuation", "\x80", 0, 0},
      {"overlong two-byte NUL", "\xC0\x80", 0, 0},
      {"overlong slash", "\xC1\xAF", 0, 0},
      {"overlong three-byte", "\xE0\x80\xAF", 0, 0},
      {"overlong four-byte", "\xF0\x80\x80\xAF", 0, 0},
      {"surrogate high", "\xED\xA0\x80", 0, 0},
      {"surrogate low", "\xED\xBF\xBF", 0, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"F5 lead", "\xF5\x80\x80\x80", 0, 0},
      {"FF", "\xFF", 0, 0},
      {"cut off", "\xE4\xB8", 0, 0},
      {"interrupted",
       "\xE4"
       "A\xAD",
       0, 0},
  };
  for (const Row& r : rows) {
    char32_t cp = 0;
    EXPECT_EQ(text::DecodeUtf8(r.bytes, 0, cp), r.length) << r.what;
    if (r.length) {
      EXPECT_EQ(cp, r.cp) << r.what;
    }
  }
}

TEST(TextTest, ConversionsReplaceEachBadByteAndRoundTrip) {
  EXPECT_EQ(text::Utf8ToUtf32("a\xFF"
                              "b\xC0\x80"
                              "c"),
            U"a\uFFFDb\uFFFD\uFFFDc");
  EXPECT_EQ(text::Utf8ToUtf32("\xE4\xB8"), U"\uFFFD\uFFFD");
  const std::string mixed = "x\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
  EXPECT_EQ(text::Utf32ToUtf8(text::Utf8ToUtf32(mixed)), mixed);
  EXPECT_EQ(text::Utf16ToUtf8(text::Utf8ToUtf16(mixed)), mixed);
  EXPECT_EQ(text::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  // Lone surrogates and out-of-range values never reach the output as such.
  EXPECT_EQ(text::Utf16ToUtf8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
  EXPECT_EQ(text::Utf32ToUtf8(std::u32string{char32_t(0xDC00), char32_t(0x110000)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(text::IsValidUtf8(mixed));
  EXPECT_FALSE(text::IsValidUtf8("ok\xED\xA0\x80"));
}

TEST(TextTest, LowerAndTrimAreAsciiOnly) {
  EXPECT_EQ(text::Lower("Assets/UI/Main.PNG"), "assets/ui/main.png");
  EXPECT_EQ(text::Lower("\xC3\x89"), "\xC3\x89");  // bytes above ASCII are kept
  EXPECT_EQ(text::Trim(" \t\r\n 1.0.3 \v\f"), "1.0.3");
  EXPECT_EQ(text::Trim("   "), "");
  EXPECT_EQ(text::Trim("\xC2\xA0x"), "\xC2\xA0x");
}

}  // namespace
}  // namespace shell
