#pragma once
// Composite formatting with numbered placeholders: "{0}", "{1,-8}", "{0:F3}", "{0:N0}", "{0:X2}";
// "{{" and "}}" are literal braces. All number formatting is culture-invariant.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell {

// Thrown for a malformed format text or a placeholder index beyond the arguments.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One formatting argument. Null prints as an empty text.
class FormatArg {
 public:
  using Value = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string>;
  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool v) : value_(v) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>)
  FormatArg(T v) : value_(static_cast<int64_t>(v)) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>)
  FormatArg(T v) : value_(static_cast<uint64_t>(v)) {}
  // A float prints as its own shortest text ("0.1"), not as the wider double's.
  FormatArg(float v) : value_(WidenFloat(v)) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(const char* v) : value_(v ? std::string(v) : std::string()) {}
  FormatArg(std::string_view v) : value_(std::string(v)) {}
  FormatArg(const std::string& v) : value_(v) {}
  FormatArg(std::string&& v) : value_(std::move(v)) {}

  const Value& value() const { return value_; }
  // The double whose shortest text equals the float's shortest text.
  static double WidenFloat(float v);
  // Text of the value with an optional format specifier ("F3", "N0", "D2", "X", "x4").
  std::string ToString(std::string_view fmt = {}) const;

 private:
  Value value_;
};

using FormatArgs = std::vector<FormatArg>;

// Formats `format` with `args`. Throws FormatError on malformed input.
std::string Format(std::string_view format, std::span<const FormatArg> args);

template <class... A>
std::string FormatText(std::string_view format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg()};
  return Format(format, std::span<const FormatArg>(list, sizeof...(A)));
}

// Invariant-culture number texts.
std::string FormatFixed(double value, int decimals);       // "F"
std::string FormatGrouped(double value, int decimals);     // "N": thousands separated by ","

}  // namespace shell
