#pragma once
// Strict readers of the dev servers' numeric options: a value that is not wholly a number
// in range is a usage error (status 2), never a silent 0.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace devserver {

// A whole number from `min` to `max`, or nothing.
inline std::optional<long> ParseWhole(const std::string& text, long min, long max) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end || errno == ERANGE || v < min || v > max) return std::nullopt;
  return v;
}

// A number of seconds above 0 and at most a year, or nothing.
inline std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (*end || errno == ERANGE || !std::isfinite(v) || v <= 0 || v > 366.0 * 24 * 3600) return std::nullopt;
  return v;
}

}  // namespace devserver
