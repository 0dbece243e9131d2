#pragma once
// The last guard of the launcher's file writes and deletions: a path is used only when it
// resolves (symbolic links of its existing parts followed) to a place inside the document
// area. Names are checked where they enter (VersionListParser); this holds whatever a caller
// or a script passes. Any thread.
#include <string>
#include <string_view>

namespace shell {

class DocumentArea {
 public:
  // Whether the absolute `path` lies inside the document area (not the area itself).
  static bool Contains(const std::string& path);
  // Contains, with an error log naming `operation` when not.
  static bool Check(const std::string& path, std::string_view operation);
};

}  // namespace shell
