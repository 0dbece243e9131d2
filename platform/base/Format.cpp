#include "platform/base/Format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace shell {
namespace {

[[noreturn]] void Fail(std::string_view what) { throw FormatError(std::string(what)); }

// Standard specifier: a letter and an optional precision ("F3", "x8"). Returns false for
// anything else (a custom pattern such as "0.00").
bool ParseStandard(std::string_view fmt, char& letter, int& precision) {
  if (fmt.empty() || !((fmt[0] >= 'A' && fmt[0] <= 'Z') || (fmt[0] >= 'a' && fmt[0] <= 'z'))) return false;
  letter = fmt[0];
  precision = -1;
  if (fmt.size() == 1) return true;
  int p = 0;
  for (char c : fmt.substr(1)) {
    if (c < '0' || c > '9') return false;
    p = p * 10 + (c - '0');
    if (p > 999) Fail("format precision out of range");
  }
  precision = p;
  return true;
}

// Inserts "," every three digits of an unsigned integer text.
std::string Group(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  size_t first = digits.size() % 3;
  if (first == 0) first = 3;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i >= first && (i - first) % 3 == 0 && i != 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Unsigned magnitude of a signed value, safe for the minimum value.
uint64_t Magnitude(int64_t v) { return v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

std::string Digits(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// True when |value| lies exactly halfway between two multiples of 10^-decimals. A double
// odd * 2^-k has exactly k fraction digits, the last one a 5, so that is the case k = decimals + 1.
bool IsHalfway(double mag, int decimals) {
  int exp = 0;
  double f = std::frexp(mag, &exp);
  if (f == 0) return false;
  uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
  int k = 53 - exp - std::countr_zero(m);
  return k == decimals + 1;
}

// |value| rounded half away from zero to `decimals` places: integer digits in `whole`,
// fraction digits in `frac`.
void FixedParts(double value, int decimals, std::string& whole, std::string& frac) {
  static thread_local char buf[1500];
  const double mag = std::fabs(value);
  const bool halfway = IsHalfway(mag, decimals);
  // Off the halfway points the library's correctly rounded text is the answer; on them, take
  // the exact expansion (1074 fraction digits represent every double) and round up.
  // Digits past the 1074th are zeros, added by the resize below.
  const int digits = halfway || decimals > 1074 ? 1074 : decimals;
  auto r = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, digits);
  std::string_view text(buf, r.ptr - buf);
  size_t dot = text.find('.');
  std::string w(text.substr(0, dot));
  std::string f(dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1));
  bool up = halfway && static_cast<size_t>(decimals) < f.size() && f[decimals] >= '5';
  f.resize(decimals, '0');
  if (up) {
    std::string all = w + f;
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    if (i < 0) all.insert(all.begin(), '1');
    else ++all[i];
    w = all.substr(0, all.size() - decimals);
    f = all.substr(all.size() - decimals);
  }
  whole = std::move(w);
  frac = std::move(f);
}

bool IsZeroText(std::string_view whole, std::string_view frac) {
  for (char c : whole) if (c != '0') return false;
  for (char c : frac) if (c != '0') return false;
  return true;
}

std::string NonFinite(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-Infinity" : "Infinity";
}

// "F"/"N" text of a double.
std::string FixedText(double value, int decimals, bool grouped) {
  if (!std::isfinite(value)) return NonFinite(value);
  std::string whole, frac;
  FixedParts(value, decimals, whole, frac);
  std::string out;
  if (std::signbit(value) && !IsZeroText(whole, frac)) out.push_back('-');
  out += grouped ? Group(whole) : whole;
  if (decimals > 0) {
    out.push_back('.');
    out += frac;
  }
  return out;
}

// "F"/"N" text of an integer (exact for the whole 64-bit range).
std::string FixedText(bool negative, uint64_t magnitude, int decimals, bool grouped) {
  std::string out = negative ? "-" : "";
  std::string d = Digits(magnitude);
  out += grouped ? Group(d) : d;
  if (decimals > 0) {
    out.push_back('.');
    out.append(decimals, '0');
  }
  return out;
}

// Lays out significant digits `digits` with decimal exponent `exp` (value = 0.d1d2... * 10^exp)
// the way the general format does: plain up to `sciAt` integer digits, else "d.dddE+XX".
std::string GeneralLayout(bool negative, std::string digits, int exp, int sciAt) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  int pointPos = exp;  // digits before the decimal point
  if (pointPos > sciAt || pointPos < -3) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    int e = pointPos - 1;
    out.push_back('E');
    out.push_back(e < 0 ? '-' : '+');
    std::string ed = std::to_string(e < 0 ? -e : e);
    if (ed.size() < 2) ed.insert(ed.begin(), '0');
    out += ed;
    return out;
  }
  if (pointPos <= 0) {
    out += "0.";
    out.append(-pointPos, '0');
    out += digits;
  } else if (static_cast<size_t>(pointPos) >= digits.size()) {
    out += digits;
    out.append(pointPos - digits.size(), '0');
  } else {
    out.append(digits, 0, pointPos);
    out.push_back('.');
    out.append(digits, pointPos);
  }
  return out;
}

// Splits a scientific to_chars text ("1.2345e+02") into digits and exponent (0.d * 10^exp).
void SplitScientific(std::string_view sci, std::string& digits, int& exp) {
  size_t e = sci.find('e');
  std::string_view mant = sci.substr(0, e);
  digits.clear();
  for (char c : mant) if (c != '.') digits.push_back(c);
  int x = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), x);
  exp = x + 1;
}

// Shortest round-trip text ("1.5", "0.1", "1E+20"), or `precision` significant digits.
std::string GeneralText(double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buf[1100];  // room for 999 significant digits and the exponent
  std::to_chars_result r = precision > 0
      ? std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1)
      : std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string digits;
  int exp = 0;
  SplitScientific(std::string_view(buf, r.ptr - buf), digits, exp);
  return GeneralLayout(value < 0, std::move(digits), exp, precision > 0 ? precision : 15);
}

std::string HexText(uint64_t v, int width, bool upper) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string out(buf, r.ptr);
  if (upper) for (char& c : out) if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (width > 0 && out.size() < static_cast<size_t>(width)) out.insert(0, width - out.size(), '0');
  return out;
}

std::string DecimalText(bool negative, uint64_t magnitude, int width) {
  std::string d = Digits(magnitude);
  if (width > 0 && d.size() < static_cast<size_t>(width)) d.insert(0, width - d.size(), '0');
  return negative ? "-" + d : d;
}

std::string PercentText(double scaled, int decimals) { return FixedText(scaled, decimals, true) + " %"; }

// Custom pattern of '0', '#', '.' and ',' (e.g. "0.00", "#,##0.0#", "000").
std::string CustomText(double value, std::string_view pattern) {
  int minInt = 0, minFrac = 0, maxFrac = 0;
  bool grouped = false, seenDot = false;
  for (char c : pattern) {
    switch (c) {
      case '0':
        if (seenDot) { ++minFrac; ++maxFrac; } else ++minInt;
        break;
      case '#':
        if (seenDot) ++maxFrac;
        break;
      case '.':
        if (seenDot) Fail("invalid number format");
        seenDot = true;
        break;
      case ',':
        if (!seenDot) grouped = true;
        break;
      default:
        Fail("unsupported number format");
    }
  }
  if (!std::isfinite(value)) return NonFinite(value);
  std::string whole, frac;
  FixedParts(value, maxFrac, whole, frac);
  while (frac.size() > static_cast<size_t>(minFrac) && frac.back() == '0') frac.pop_back();
  size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? std::string() : whole.substr(nz);
  if (whole.size() < static_cast<size_t>(minInt)) whole.insert(0, minInt - whole.size(), '0');
  std::string out;
  if (std::signbit(value) && !IsZeroText(whole, frac)) out.push_back('-');
  out += grouped ? Group(whole) : whole;
  if (!frac.empty()) {
    out.push_back('.');
    out += frac;
  }
  if (out.empty() || out == "-") out.assign(1, '0');
  return out;
}

std::string IntegerText(bool negative, uint64_t magnitude, uint64_t bits, std::string_view fmt) {
  if (fmt.empty()) return DecimalText(negative, magnitude, 0);
  char letter;
  int precision;
  if (!ParseStandard(fmt, letter, precision)) {
    double v = static_cast<double>(magnitude);
    return CustomText(negative ? -v : v, fmt);
  }
  switch (letter) {
    case 'D': case 'd': return DecimalText(negative, magnitude, precision);
    case 'X': case 'x': return HexText(bits, precision, letter == 'X');
    case 'F': case 'f': return FixedText(negative, magnitude, precision < 0 ? 2 : precision, false);
    case 'N': case 'n': return FixedText(negative, magnitude, precision < 0 ? 2 : precision, true);
    case 'G': case 'g': case 'R': case 'r': return DecimalText(negative, magnitude, 0);
    case 'P': case 'p': {
      double v = static_cast<double>(magnitude) * 100.0;
      return PercentText(negative ? -v : v, precision < 0 ? 2 : precision);
    }
    default: Fail("unsupported format specifier");
  }
}

std::string DoubleText(double value, std::string_view fmt) {
  if (fmt.empty()) return GeneralText(value, 0);
  char letter;
  int precision;
  if (!ParseStandard(fmt, letter, precision)) return CustomText(value, fmt);
  switch (letter) {
    case 'F': case 'f': return FixedText(value, precision < 0 ? 2 : precision, false);
    case 'N': case 'n': return FixedText(value, precision < 0 ? 2 : precision, true);
    case 'G': case 'g': return GeneralText(value, precision > 0 ? precision : 0);
    case 'R': case 'r': return GeneralText(value, 0);
    case 'P': case 'p': return PercentText(value * 100.0, precision < 0 ? 2 : precision);
    default: Fail("unsupported format specifier");
  }
}

// Width in characters (UTF-8 code points) for alignment.
size_t TextWidth(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

double FormatArg::WidenFloat(float v) {
  if (!std::isfinite(v)) return static_cast<double>(v);
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  double out = 0;
  std::from_chars(buf, r.ptr, out);
  return out;
}

std::string FormatArg::ToString(std::string_view fmt) const {
  struct Visitor {
    std::string_view fmt;
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(int64_t v) const { return IntegerText(v < 0, Magnitude(v), static_cast<uint64_t>(v), fmt); }
    std::string operator()(uint64_t v) const { return IntegerText(false, v, v, fmt); }
    std::string operator()(double v) const { return DoubleText(v, fmt); }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(Visitor{fmt}, value_);
}

std::string Format(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  const size_t n = format.size();
  size_t i = 0;
  while (i < n) {
    char c = format[i];
    if (c == '}') {
      if (i + 1 < n && format[i + 1] == '}') {
        out.push_back('}');
        i += 2;
        continue;
      }
      Fail("unmatched '}' in format text");
    }
    if (c != '{') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    // "{index[,alignment][:format]}"
    ++i;
    auto skipSpaces = [&] { while (i < n && format[i] == ' ') ++i; };
    if (i >= n || format[i] < '0' || format[i] > '9') Fail("invalid format item");
    size_t index = 0;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      index = index * 10 + static_cast<size_t>(format[i] - '0');
      if (index > 1000000) Fail("format index out of range");
      ++i;
    }
    skipSpaces();
    long alignment = 0;
    if (i < n && format[i] == ',') {
      ++i;
      skipSpaces();
      bool left = false;
      if (i < n && format[i] == '-') {
        left = true;
        ++i;
      }
      if (i >= n || format[i] < '0' || format[i] > '9') Fail("invalid format alignment");
      while (i < n && format[i] >= '0' && format[i] <= '9') {
        alignment = alignment * 10 + (format[i] - '0');
        if (alignment > 1000000) Fail("format alignment out of range");
        ++i;
      }
      if (left) alignment = -alignment;
      skipSpaces();
    }
    std::string_view fmt;
    if (i < n && format[i] == ':') {
      size_t start = ++i;
      while (i < n && format[i] != '}') {
        if (format[i] == '{') Fail("invalid format specifier");
        ++i;
      }
      fmt = format.substr(start, i - start);
    }
    if (i >= n || format[i] != '}') Fail("unterminated format item");
    ++i;
    if (index >= args.size()) Fail("format index beyond the argument list");
    std::string text = args[index].ToString(fmt);
    size_t width = TextWidth(text);
    size_t want = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
    if (alignment > 0 && width < want) out.append(want - width, ' ');
    out += text;
    if (alignment < 0 && width < want) out.append(want - width, ' ');
  }
  return out;
}

std::string FormatFixed(double value, int decimals) { return FixedText(value, decimals < 0 ? 0 : decimals, false); }
std::string FormatGrouped(double value, int decimals) { return FixedText(value, decimals < 0 ? 0 : decimals, true); }

}  // namespace shell
