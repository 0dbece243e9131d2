// Format text and settings text come from scripts and files: any input must either format
// or raise FormatError, and settings parsing must accept any bytes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/Format.h"
#include "platform/base/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const shell::FormatArg args[] = {42, -1.5, "text", nullptr, true, uint64_t{18446744073709551615ULL}, 1e300, 0.125};
  try {
    shell::Format(text, args);
  } catch (const shell::FormatError&) {
  }
  // The same text used as a number specifier for every argument kind.
  for (const shell::FormatArg& a : args) {
    try {
      a.ToString(text.substr(0, 16));
    } catch (const shell::FormatError&) {
    }
  }
  std::map<std::string, std::string, std::less<>> out;
  shell::Settings::Parse(text, out);
  return 0;
}
