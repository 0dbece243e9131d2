// Util: conversion, time, text, hashing.
#include "engine/Util.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <streambuf>

#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

TEST(UtilConvert, NumbersAndText) {
  EXPECT_EQ(Util::Int(2.5), 2);  // ties to even
  EXPECT_EQ(Util::Int(3.5), 4);
  EXPECT_EQ(Util::Int(-2.6), -3);
  EXPECT_EQ(Util::Int(" -42 "), -42);
  EXPECT_EQ(Util::Int("+7"), 7);
  EXPECT_EQ(Util::Long("9007199254740993"), 9007199254740993LL);
  EXPECT_EQ(Util::Long("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", "3.5", "12a", "- 1", "0x10"}) EXPECT_THROW(Util::Int(bad), std::invalid_argument) << bad;
  EXPECT_THROW(Util::Int("2147483648"), std::out_of_range);
  EXPECT_THROW(Util::Int(3e9), std::out_of_range);
  EXPECT_THROW(Util::Long("9223372036854775808"), std::out_of_range);

  EXPECT_FLOAT_EQ(Util::Float(0.125), 0.12f);  // exact tie, to even
  EXPECT_FLOAT_EQ(Util::Float(0.375), 0.38f);
  EXPECT_FLOAT_EQ(Util::Float(1.23456), 1.23f);
  EXPECT_FLOAT_EQ(Util::Float(" 2.716 "), 2.72f);
  EXPECT_THROW(Util::Float("abc"), std::invalid_argument);
}

TEST(UtilConvert, UidBaseVersionAndRandom) {
  struct Case {
    const char* in;
    const char* out;
  } uids[] = {{"1001_2002_3003", "3003"}, {"42", "42"}, {"a_", ""}, {"", ""}};
  for (const auto& c : uids) EXPECT_EQ(Util::Uid(c.in), c.out) << c.in;
  EXPECT_EQ(Util::GetBaseVersion("1.0.1009008000"), "1.0");
  EXPECT_EQ(Util::GetBaseVersion("2.3"), "2.3");
  for (int i = 0; i < 200; ++i) {
    int r = Util::Random(3, 5);
    EXPECT_TRUE(r == 3 || r == 4) << r;
    float f = Util::Random(1.0f, 1.5f);
    EXPECT_TRUE(f >= 1.0f && f <= 1.5f) << f;
  }
  EXPECT_EQ(Util::Random(5, 5), 5);
}

TEST(UtilTime, ClocksAgree) {
  int64_t ms = Util::GetTime();
  int64_t s = Util::GetTimestamp();
  EXPECT_GT(ms, 1600000000000LL);
  EXPECT_LE(std::llabs(s - ms / 1000), 1);
  EXPECT_LE(std::llabs(Util::GetNowMS() - ms), 1000);
}

TEST(UtilText, GbkLengthAndLimit) {
  EXPECT_EQ(Util::GetGBLength("中文字ab"), 8);
  EXPECT_EQ(Util::GetGBLength(""), 0);
  EXPECT_EQ(Util::GetGBLength("é"), 2);     // in GBK as a double-byte character
  EXPECT_EQ(Util::GetGBLength("\xF0\x9F\x98\x80"), 1);  // not in GBK: one substitute byte
  struct Case {
    const char* text;
    int limit;
    const char* out;
  } cases[] = {
      {"中文", 3, "中?"},  // the dangling lead byte decodes as the substitute
      {"中文", 4, "中文"}, {"中文", 10, "中文"}, {"中文", 0, ""}, {"a中b", 2, "a?"}, {"abc", 2, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::GetStringByLimit(c.text, c.limit), c.out) << c.text << " " << c.limit;
  EXPECT_THROW(Util::GetStringByLimit("x", -1), std::invalid_argument);
}

TEST(UtilText, ClearEmojiKeepsTheAllowedRanges) {
  test::LogCapture log;
  EXPECT_EQ(Util::ClearEmoji("a\xF0\x9F\x98\x80" "b中\r\n€…•"), "ab中\r\n€…•");
  EXPECT_TRUE(test::Logged(log, "a\xF0\x9F\x98\x80"));
  EXPECT_EQ(Util::ClearEmoji("¿x\xE2\x9C\x88y"), "xy");  // U+00BF and U+2708 are outside the set
  EXPECT_EQ(Util::ClearEmoji("ｶﾀｶﾅ한글"), "ｶﾀｶﾅ");      // half-width forms kept; U+D55C is outside
  EXPECT_EQ(Util::ClearEmoji("bad\xFFtail"), "badtail");
}

// The placeholder finder as a regular expression states it: the reference for the scan.
std::optional<std::vector<std::string>> SinglePatternByRegex(std::string_view text) {
  static const std::regex kReg(R"(\{.*?:.*?\|.*?\})");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(text.begin(), text.end(), m, kReg)) return std::nullopt;
  std::string match;
  for (char c : m.str())
    if (c != '{' && c != '}') match.push_back(c);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= match.size(); ++i)
    if (i == match.size() || match[i] == ':' || match[i] == '|') {
      parts.push_back(match.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

TEST(UtilText, SinglePattern) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(Util::SinglePattern("{name:a|b}"), (Parts{"name", "a", "b"}));
  EXPECT_EQ(Util::SinglePattern("Hi {p:x|y|z} and {q:1|2}"), (Parts{"p", "x", "y", "z"}));
  EXPECT_EQ(Util::SinglePattern("no braces here"), std::nullopt);
  EXPECT_EQ(Util::SinglePattern("{only:colon}"), std::nullopt);
  // The same answers as the expression on texts scripts write and on every short mix of
  // the characters that matter.
  for (std::string_view text :
       {"", "{", "{:|}", "{a:b|c}{d:e|f}", "{{a:b|c}}", "x{a:b}|c}", "{a:b\n|c}", "{a\n{b:c|d}", "{a:b|c\r}",
        "{a|b:c|d}", "{a:b:c|d|e}", "{a:{b|c}", "} {a:b|c", "{a:b|}", "{:|", "line1\nline2 {k:v|w} tail",
        "{\xE4\xBD\xA0:\xE5\xA5\xBD|x}"})
    EXPECT_EQ(Util::SinglePattern(text), SinglePatternByRegex(text)) << text;
  const char kAlphabet[] = "{}:|a\n";
  std::mt19937 random(12);
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = kAlphabet[random() % 6];
    ASSERT_EQ(Util::SinglePattern(text), SinglePatternByRegex(text)) << text;
  }
}

// A megabyte of near-placeholders, one line or many, answers (the expression overflowed the
// stack at 50 KB and took seconds for 4 KB of "{a:b").
TEST(UtilText, SinglePatternOnAMegabyte) {
  std::string near;
  while (near.size() < (1u << 20)) near += "{a:b";
  EXPECT_EQ(Util::SinglePattern(near), std::nullopt);
  auto parts = Util::SinglePattern(near + "|c}");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->size(), near.size() / 4 + 2);
  EXPECT_EQ(parts->front(), "a");
  EXPECT_EQ(parts->at(1), "ba");
  EXPECT_EQ(parts->back(), "c");
  std::string lines(1u << 20, ':');
  for (size_t i = 0; i + 3 < lines.size(); i += 7) lines[i] = '{', lines[i + 3] = '\n';
  EXPECT_EQ(Util::SinglePattern(lines + "{k:v|w}"), (std::vector<std::string>{"k", "v", "w"}));
}

TEST(UtilHash, Md5Digests) {
  struct Case {
    const char* text;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::md5(c.text), c.md5);
    EXPECT_EQ(Util::md5str(c.text), c.md5);
  }
  std::string big(200, 'x');  // longer than any fixed buffer
  EXPECT_EQ(Util::md5str(big), Util::md5(big));
  EXPECT_EQ(Util::md5bytes(nullptr), "");
  Bytes abc{'a', 'b', 'c'};
  EXPECT_EQ(Util::md5bytes(&abc), "900150983cd24fb0d6963f7d28e17f72");
  const uint8_t digest[16] = {0x00, 0x01, 0x0a, 0xff};
  EXPECT_EQ(Util::GetHexString(digest), "00010aff000000000000000000000000");
  EXPECT_THROW(Util::GetHexString(std::span<const uint8_t>(digest, 4)), std::invalid_argument);
}

// A stream whose reads fail after some bytes.
class FailingBuf : public std::streambuf {
 protected:
  int_type underflow() override { throw std::runtime_error("disk gone"); }
};

TEST(UtilHash, FilesStreamsAndPathCache) {
  test::TempDir dir;
  std::string content(200000, 'q');  // several read blocks
  test::WriteText(dir.path() / "f.bin", content);
  EXPECT_EQ(Util::md5file((dir.path() / "f.bin").string()), Util::md5(content));
  EXPECT_THROW(Util::md5file((dir.path() / "none").string()), std::runtime_error);

  FailingBuf buf;
  std::istream failing(&buf);
  test::LogCapture log;
  EXPECT_EQ(Util::Md5FileStream(failing), "");
  EXPECT_TRUE(test::LoggedError(log, "=md5验证失败="));

  std::string d = Util::MD5Path("Assets/ui/main.prefab");
  EXPECT_EQ(d, Util::md5("Assets/ui/main.prefab"));
  EXPECT_EQ(Util::MD5ToPath(d), "Assets/ui/main.prefab");
  EXPECT_EQ(Util::MD5ToPath("unknown"), "unknown");
}

}  // namespace
}  // namespace shell
