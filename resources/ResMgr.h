#pragma once
// The static resource manager. This file holds its file-level operations: reading files of
// either area, the start-up version and stage comparison, and writing document files.
// Relative paths are checked by the area rule of KResourceModule. Main thread only.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "resources/KResourceModule.h"

namespace shell {

class ResMgr {
 public:
  // The single instance (holder of the timed release state).
  static ResMgr& Instance();

  // --- File-level operations ---
  // Logs how the document version and stage compare with the package's; changes nothing.
  static void SetFileSearchStrategy();
  static std::string GetLocalVersion();
  static std::string GetPackageVersion();
  static std::string GetLocalStage();
  static std::string GetPackageStage();
  // Three-field numeric comparison; throws std::invalid_argument / std::out_of_range for
  // text that is not three fields of decimal digits.
  static bool IsBiggerThan(std::string_view self, std::string_view other);
  static std::string GetDocPath();
  static bool IsReadDirect();
  // Bytes of the resolved copy, or nullopt when found in neither area.
  static std::optional<Bytes> LoadFileBytes(std::string_view relPath, bool containDocFiles);
  // In-app bytes; throws when absent.
  static Bytes LoadInAppFileBytes(std::string_view relPath);
  // gunzipped UTF-8 text; throws when the file is absent or no gzip.
  static std::string LoadAndUnzipFile(std::string_view relpath);
  static std::string LoadAndUnzipInAppFile(std::string_view relpath);
  // Copies an in-app file to the same relative path in the document area.
  static void CopyFile(std::string_view relPath);
  static void WriteDocFile(std::string_view relPath, std::span<const uint8_t> content);
  static std::string GetSteamingAssetPath(std::string_view filename);

 private:
  ResMgr() = default;
};

}  // namespace shell
