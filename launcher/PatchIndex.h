#pragma once
// The patch index a release publishes beside its version list ("patch_index.<version>",
// gzip text, signed like the list): for files that changed since one of the last few
// versions, the patch that turns the earlier copy (its base digest) into this version's file
// (its target digest). A line is "name|base md5|target md5|patch md5|patch size"; the patch
// lies beside the files as PatchFileName(name, base, target). The naming and line helpers are
// shared with lumora-pack. Parsing is pure (any thread); Fetch is main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scene/Task.h"

namespace shell {

struct PatchEntry {
  std::string name;       // list name of the file
  std::string baseMD5;    // digest of the copy the patch applies to
  std::string targetMD5;  // digest of the file it makes
  std::string patchMD5;   // digest of the patch itself
  int64_t size = 0;       // bytes of the patch
};

class PatchIndex {
 public:
  // The index's file name stem and its signature kind.
  static constexpr std::string_view kKind = "patch_index";
  // Patches are made and applied for files of at most this size (base and target): the
  // client holds the base in memory while it applies a patch.
  static constexpr int64_t kMaxFileBytes = int64_t(256) << 20;
  // Limits of the index body (gzip bytes) and of the text it inflates to.
  static constexpr size_t kMaxBytes = 16 << 20;
  static constexpr size_t kMaxTextBytes = 64 << 20;

  // "patch_index.<version>", beside "version_list.<version>".
  static std::string FileName(std::string_view version) { return std::string(kKind) + "." + std::string(version); }
  // The patch's file below the bundle directory: "<name>.<base>-<target>.patch". Content
  // files end in ".<md5>", so no patch name is ever a file's name.
  static std::string PatchFileName(std::string_view name, std::string_view base, std::string_view target) {
    return std::string(name) + "." + std::string(base) + "-" + std::string(target) + ".patch";
  }
  // One line of the index text, with its line break.
  static std::string Line(const PatchEntry& e) {
    return e.name + "|" + e.baseMD5 + "|" + e.targetMD5 + "|" + e.patchMD5 + "|" + std::to_string(e.size) + "\n";
  }

  struct Parsed;
  // Splits index text into entries. A line is an entry only when its name is a valid list
  // name, its three digests are valid and differ where they must (base and target), and its
  // size is a positive decimal; other non-empty lines are malformed (`keepInvalid` of them
  // kept as excerpts).
  static Parsed Parse(std::string_view text, size_t keepInvalid = 20);

  // The patch from the copy with digest `baseMD5` to the file with digest `targetMD5`, or null.
  const PatchEntry* Find(std::string_view name, std::string_view baseMD5, std::string_view targetMD5) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void Add(PatchEntry entry);

  // Fetches the index at `url` within its limits and, when lists are signed (a public key is
  // configured), its signature for `version`. `out` is left empty, with the reason logged,
  // when there is no index or it cannot be used: the files then come whole.
  static Task Fetch(std::string url, std::string version, PatchIndex& out);

 private:
  std::unordered_map<std::string, PatchEntry> entries_;  // by name, base and target
};

struct PatchIndex::Parsed {
  PatchIndex index;
  std::vector<std::string> invalid;  // excerpts of the first malformed lines
  size_t invalidCount = 0;
};

}  // namespace shell
