#pragma once
// Patches of a release against the versions before it in a content-server tree: for each
// file that changed since one of the last K versions there, a zstd patch made with the
// earlier file as its reference prefix (long-distance matching on), kept when it is smaller
// than a share of the file, and the patch index that names them (launcher/PatchIndex.h),
// signed like the version list when the release is signed. Also the figures of what a
// client of each of those versions downloads with and without the patches.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace shell::pack {

struct PatchSettings {
  int versions = 3;       // earlier versions to patch from (0: no patches)
  int sharePercent = 50;  // a patch is kept only when smaller than this share of its file
};

// What a client of one earlier version downloads.
struct PatchFigures {
  std::string version;
  size_t files = 0;          // files it fetches (changed or added)
  int64_t wholeBytes = 0;    // their bytes, each file whole
  size_t patched = 0;        // of them, files that come as patches
  int64_t patchedBytes = 0;  // the bytes with patches: the patches and the other files whole
};

struct PatchReport {
  std::vector<PatchFigures> versions;  // newest first
  size_t patches = 0;                  // patch files written
  int64_t patchBytes = 0;
  std::string indexFile;   // its file name ("" when none was written)
  int64_t indexBytes = 0;  // the gzip index
  bool isSigned = false;
  double seconds = 0;  // time spent making the patches

  // The report, one line each (without the program's prefix).
  std::vector<std::string> Lines() const;
};

// `files`: this version's list entries (name -> bytes). `dir`: this version's bundle
// directory in the tree, where the patches and "patch_index.<version>" are written; an index
// left there for the version by an earlier run is removed when none is written. `sign` turns
// the index's signed message into the signature text ("" when the release is not signed).
// Throws PackError when an earlier version's list in the tree cannot be read.
PatchReport WritePatches(const std::filesystem::path& serverRoot, const std::string& platform,
                         const std::string& version, const std::map<std::string, const std::vector<uint8_t>*>& files,
                         const std::filesystem::path& dir, const PatchSettings& settings,
                         const std::function<std::string(const std::string& message)>& sign);

// The patch that makes `target` from `base`. Any thread.
std::vector<uint8_t> MakePatch(const std::vector<uint8_t>& base, const std::vector<uint8_t>& target);

}  // namespace shell::pack
