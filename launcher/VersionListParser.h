#pragma once
// The version-list format as it arrives from the content server: bounded gunzip of the body
// and the lines "name|md5|size". Each line is checked once here, so nothing behind this
// edge meets a name that leaves the bundle directory, a digest that can never match or a
// size that wraps. Pure functions on bytes; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class VersionListParser {
 public:
  static constexpr size_t kMaxNameBytes = 1024;  // a whole list name
  // One file or directory name: 255 bytes, less the ".part" the download of a file adds.
  static constexpr size_t kMaxSegmentBytes = 250;
  static constexpr int64_t kMaxFileBytes = int64_t(1) << 40;
  // Lines of text past this length are quoted in logs as an excerpt.
  static constexpr size_t kExcerptBytes = 80;

  struct Entry {
    std::string name, md5;
    int64_t size = 0;
  };
  struct Result {
    std::vector<Entry> entries;  // in list order
    // First fields of the malformed lines that have one, as excerpts, in list order.
    std::vector<std::string> invalid;
    size_t invalidCount = 0;  // every malformed line with a first field
  };

  // Splits list text into entries. A line of three fields whose name, digest and size are
  // valid is an entry; any other non-empty line is malformed. `keepInvalid` bounds how many
  // malformed first fields are kept for the log.
  static Result Parse(std::string_view text, size_t keepInvalid = 20);
  // A relative path below the bundle directory: "/"-separated segments, none empty, "."
  // or "..", no leading "/", no backslash, no NUL or other control character, segments of
  // at most kMaxSegmentBytes and the whole at most kMaxNameBytes.
  static bool IsValidName(std::string_view name);
  // 32 lower-case hexadecimal digits.
  static bool IsValidMD5(std::string_view md5);
  // Decimal digits with surrounding white space (a "\r" left by a "\r\n" line end); empty
  // is 0. Signs, other characters and values above kMaxFileBytes give nullopt.
  static std::optional<int64_t> ParseSize(std::string_view text);
  // Inflates gzip (one or more members). nullopt, with `why`, when the bytes are not gzip
  // or the text would pass `limit` bytes; inflation stops there.
  static std::optional<std::string> Gunzip(std::span<const uint8_t> bytes, size_t limit, std::string& why);
  // `text` cut to `max` bytes at a character boundary, control characters shown as "?",
  // with "..." when cut.
  static std::string Excerpt(std::string_view text, size_t max = kExcerptBytes);
};

}  // namespace shell
