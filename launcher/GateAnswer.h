#pragma once
// The gate's answer to the update check, as it arrives: a JSON object of strings with the
// required "isWhiteDevice", "updateType" (a decimal number) and "target" (a version), and
// the optional "server", "preDownload" and "country". Checked once here: nothing behind
// this edge meets a decision that is not a number or a target that is not a version. Pure;
// any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct GateAnswer {
  // Answers are short: a longer one is refused before it is parsed.
  static constexpr size_t kMaxBytes = 64 * 1024;

  bool isWhiteDevice = false;
  int32_t updateType = 0;  // the decimal value as sent; 0 to 3 are the known decisions
  std::string target;      // a well-formed version (Version::IsWellFormed)
  std::optional<std::string> server, preDownload, country;
  // Set when a part of the answer was left out (a "preDownload" that is not a version).
  std::string warning;

  // The answer in `text`, or nullopt with `why` when it cannot be used: not a JSON object
  // of strings, a required key missing, an "updateType" that is not decimal digits within
  // int32 (an empty text included), or a "target" that is not a version.
  static std::optional<GateAnswer> Parse(std::string_view text, std::string& why);
};

}  // namespace shell
