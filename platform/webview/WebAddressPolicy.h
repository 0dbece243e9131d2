#pragma once
// Which addresses the web view shows: http and https addresses with a host, and file
// addresses of files inside the document area (after percent-decoding, with "\" read as
// "/" and "." and ".." segments applied, as the browser reads them, and with symbolic links
// followed). Everything else (other schemes, files elsewhere) is refused. Pure; any thread.
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

class WebAddressPolicy {
 public:
  // Whether `url` may be shown; when not, `why` (if given) says why.
  static bool Allowed(std::string_view url, const std::filesystem::path& documentRoot, std::string* why = nullptr);
  // The file a file address names, percent-decoded and with its "." and ".." segments
  // applied; empty for any other address or one that cannot name a local file.
  static std::filesystem::path LocalFile(std::string_view url);
};

}  // namespace shell
