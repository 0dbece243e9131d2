#pragma once
// Which files of one update may come as patches. The comparison that finds a file changed
// knows the digest of the local copy it looked at; when the patch index has a patch from that
// digest to the listed file, and the patch is smaller than the file, the file is planned to
// come as that patch. A patch that fails once is not tried again by the same download.
// Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "launcher/FileVersion.h"
#include "launcher/PatchIndex.h"

namespace shell {

class PatchPlan {
 public:
  struct Use {
    PatchEntry patch;
    std::string url;        // the patch on the content server
    std::string basePath;   // the local copy in the document area (full path), or
    std::string inAppPath;  // the package's copy (relative to the in-app area)
  };

  // Plans `file` to come as the index's patch from the local copy whose digest is `localMD5`
  // (a document copy at `basePath`, or the package's copy at `inAppPath`), when there is
  // one and it is smaller than the file. `hostUrl` is the version's directory on the content
  // server. True when planned.
  bool Add(const PatchIndex& index, const std::string& hostUrl, const FileVersion& file, const std::string& localMD5,
           std::string basePath, std::string inAppPath);
  // The patch to try for `file`: planned for its name and digest, and not failed before.
  std::optional<Use> For(const FileVersion& file) const;
  void Failed(const std::string& name) { failed_.insert(name); }
  size_t size() const { return uses_.size(); }
  // Patch bytes of the planned files among `files` (what a download of them also stores).
  int64_t PatchBytes(const std::vector<FileVersion>& files) const;

 private:
  std::unordered_map<std::string, Use> uses_;  // by list name
  std::unordered_set<std::string> failed_;
};

}  // namespace shell
