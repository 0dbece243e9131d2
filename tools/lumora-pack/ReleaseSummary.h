#pragma once
// What a release changes in a content-server tree: this version's list against the highest
// version below it already in the tree (files added, changed and removed, and what a client
// of that version downloads), whether the list is signed, and whether the tree already had
// this version with other files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace shell::pack {

struct ListEntry {
  std::string md5;
  int64_t size = 0;
  bool operator==(const ListEntry&) const = default;
};
using ListEntries = std::map<std::string, ListEntry>;

// The entries of a version list's text ("name|md5|size" lines; other lines are skipped).
ListEntries ParseListText(std::string_view text);

struct ReleaseSummary {
  std::string tree;                                  // the content-server root
  std::string version;                               // this release
  std::string previous;                              // the version compared with; "" when the tree has none below
  std::vector<std::string> added, changed, removed;  // list names, in name order
  size_t downloadFiles = 0;                          // files a client of `previous` fetches (every file without one)
  int64_t downloadBytes = 0;                         // their bytes
  int64_t listBytes = 0;                             // the gzip list, fetched first
  bool isSigned = false;
  std::string signatureFile;       // its file name when signed
  bool replacedOtherList = false;  // the tree had this version with another list
  ListEntries current;             // this version's entries, for the per-file sizes

  // The report, one line each (without the program's prefix).
  std::vector<std::string> Lines() const;
};

// Finds the versions of `platform` in the tree at `serverRoot` (every
// "<a.b>/Bundles/<platform>/version_list.<a.b.c>") and compares `current` with the highest
// below `version` (and with the tree's own list of `version`, when it has one). `listBytes`
// is the size of this version's gzip list. Throws PackError for a list of the tree that
// cannot be read.
ReleaseSummary SummariseRelease(const std::filesystem::path& serverRoot, const std::string& platform,
                                const std::string& version, const ListEntries& current, int64_t listBytes);

}  // namespace shell::pack
