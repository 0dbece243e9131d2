// Util: conversion, time and text.
#include <iconv.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>

#include "engine/Util.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Text.h"

namespace shell {
namespace {


// Invariant integer text: white space around, an optional sign, decimal digits.
int64_t ParseInteger(std::string_view text, int64_t lo, int64_t hi) {
  std::string_view t = text::Trim(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) throw std::invalid_argument("Input string was not in a correct format.");
  // Accumulate as a negative number so that the minimum value fits.
  int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') throw std::invalid_argument("Input string was not in a correct format.");
    int d = c - '0';
    if (value < (std::numeric_limits<int64_t>::min() + d) / 10) throw std::out_of_range("Value was either too large or too small.");
    value = value * 10 - d;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) throw std::out_of_range("Value was either too large or too small.");
    value = -value;
  }
  if (value < lo || value > hi) throw std::out_of_range("Value was either too large or too small.");
  return value;
}

double ParseReal(std::string_view text) {
  std::string t(text::Trim(text));
  if (t.empty()) throw std::invalid_argument("Input string was not in a correct format.");
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      throw std::invalid_argument("Input string was not in a correct format.");
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) throw std::invalid_argument("Input string was not in a correct format.");
  return v;
}

// Nearest integer, ties to even (the default rounding mode).
double RoundEven(double v) { return std::nearbyint(v); }

int64_t ToIntegral(double value, int64_t lo, int64_t hi) {
  if (std::isnan(value)) throw std::out_of_range("Value was either too large or too small.");
  double r = RoundEven(value);
  if (r < static_cast<double>(lo) || r > static_cast<double>(hi) ||
      (hi == std::numeric_limits<int64_t>::max() && r >= 9223372036854775808.0))
    throw std::out_of_range("Value was either too large or too small.");
  return static_cast<int64_t>(r);
}

float RoundTwo(double v) {
  float f = static_cast<float>(v);
  return static_cast<float>(RoundEven(static_cast<double>(f) * 100.0) / 100.0);
}

std::mt19937& Rng() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

// --- GBK through iconv ---

struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: GBK conversion unavailable");
  }
  ~Iconv() { iconv_close(cd); }
  void Reset() { iconv(cd, nullptr, nullptr, nullptr, nullptr); }
};

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Converts with `cd`; an input unit it cannot convert becomes '?' (skipping `skip(byte)`
// input bytes); an incomplete unit at the end becomes '?'.
template <class Skip>
std::string Convert(Iconv& conv, std::string_view in, Skip skip) {
  conv.Reset();
  std::string out;
  out.reserve(in.size() * 2 + 8);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(conv.cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    out.push_back('?');
    if (errno == EINVAL) break;  // incomplete unit at the end
    size_t n = std::min(skip(static_cast<unsigned char>(*inPtr)), inLeft);
    inPtr += n;
    inLeft -= n;
    conv.Reset();
  }
  return out;
}

std::string ToGbk(std::string_view utf8) {
  thread_local Iconv conv("GBK", "UTF-8");
  return Convert(conv, utf8, Utf8SequenceLength);
}

std::string FromGbk(std::string_view gbk) {
  thread_local Iconv conv("UTF-8", "GBK");
  return Convert(conv, gbk, [](unsigned char) -> size_t { return 1; });
}

// --- UTF-8 code points ---

bool KeptByClearEmoji(char32_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xBE) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x80 && c <= 0x9F) || (c >= 0x2000 && c <= 0x201F) || c == 0x2026 || c == 0x2022 ||
         c == 0x20AC || c == '\r' || c == '\n';
}

}  // namespace

int32_t Util::Int(double value) {
  return static_cast<int32_t>(ToIntegral(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
int32_t Util::Int(std::string_view text) {
  return static_cast<int32_t>(ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
int64_t Util::Long(double value) {
  return ToIntegral(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}
int64_t Util::Long(std::string_view text) {
  return ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}
float Util::Float(double value) { return RoundTwo(value); }
float Util::Float(std::string_view text) { return RoundTwo(ParseReal(text)); }

int Util::Random(int min, int max) {
  if (max <= min) return min;
  return std::uniform_int_distribution<int>(min, max - 1)(Rng());
}

float Util::Random(float min, float max) {
  if (max <= min) return min;
  float v = std::uniform_real_distribution<float>(min, std::nextafter(max, std::numeric_limits<float>::max()))(Rng());
  return std::min(v, max);
}

std::string Util::Uid(std::string_view uid) {
  size_t pos = uid.rfind('_');
  return std::string(pos == std::string_view::npos ? uid : uid.substr(pos + 1));
}

int64_t Util::GetTime() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t Util::GetNowMS() { return GetTime(); }

int64_t Util::GetTimestamp() {
  using namespace std::chrono;
  int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return (ms + 500) / 1000;
}

std::string Util::GetBaseVersion(std::string_view version) {
  size_t first = version.find('.');
  if (first == std::string_view::npos) return std::string(version);
  size_t second = version.find('.', first + 1);
  return std::string(version.substr(0, second));
}

int Util::GetGBLength(std::string_view utf8String) { return static_cast<int>(ToGbk(utf8String).size()); }

std::string Util::GetStringByLimit(std::string_view utf8String, int limit) {
  if (limit < 0) throw std::invalid_argument("GetStringByLimit: limit is negative");
  std::string gbk = ToGbk(utf8String);
  if (gbk.size() > static_cast<size_t>(limit)) gbk.resize(static_cast<size_t>(limit));
  return FromGbk(gbk);
}

std::string Util::ClearEmoji(std::string_view str) {
  EngineLog::Write(LogType::Log, str);
  std::string out;
  out.reserve(str.size());
  for (size_t i = 0; i < str.size();) {
    char32_t cp = 0;
    size_t n = text::DecodeUtf8(str, i, cp);
    if (n == 0) {
      ++i;
      continue;
    }
    if (KeptByClearEmoji(cp)) out.append(str.substr(i, n));
    i += n;
  }
  return out;
}

// The first "{...:...|...}" on one line, lazily matched: each part ends at the first
// separator after it, and no part crosses a line break ("\n" or "\r"). Within a line the
// first "{" decides: a later one finds its separators no earlier, so if the first fails
// the line has no match. One pass over the text.
std::optional<std::vector<std::string>> Util::SinglePattern(std::string_view srcstr) {
  const size_t n = srcstr.size();
  size_t match = std::string_view::npos, end = 0;
  for (size_t line = 0; line < n && match == std::string_view::npos;) {
    size_t lineEnd = srcstr.find_first_of("\r\n", line);
    if (lineEnd == std::string_view::npos) lineEnd = n;
    std::string_view text = srcstr.substr(0, lineEnd);
    size_t open = text.find('{', line);
    size_t colon = open == std::string_view::npos ? open : text.find(':', open + 1);
    size_t bar = colon == std::string_view::npos ? colon : text.find('|', colon + 1);
    size_t close = bar == std::string_view::npos ? bar : text.find('}', bar + 1);
    if (close != std::string_view::npos) {
      match = open;
      end = close + 1;
    }
    line = lineEnd + 1;
  }
  if (match == std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts(1);
  for (char c : srcstr.substr(match, end - match)) {
    if (c == ':' || c == '|')
      parts.emplace_back();
    else if (c != '{' && c != '}')
      parts.back().push_back(c);
  }
  return parts;
}

}  // namespace shell
