#pragma once
// Where resource files live and how a relative path resolves: the in-app area (packaged,
// read-only; on this Android build reached only through the host's asset helper) and the
// document area (writable, hot-updated copies). A relative path resolves to the document
// copy first, then to the in-app copy. Main thread only.
//
// Relative paths from outside never leave their area: one with a ".." segment, an absolute
// path or a drive prefix is refused with an error log, and nothing is read or written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

using Bytes = std::vector<uint8_t>;

enum class GetResourceFullPathType { Invalid = 0, InApp = 1, InDocument = 2 };

// Handle on the host's Java asset helper (class `AndroidHelper`); raises AssetHelperError
// when the helper cannot be obtained. Paths are relative to the packaged assets root.
class CorvelAndroidPlugin {
 public:
  static bool isAssetExists(std::string_view path);
  static std::optional<Bytes> getAssetBytes(std::string_view path);
  static std::optional<std::string> getAssetString(std::string_view path);
};

class KResourceModule {
 public:
  static constexpr const char* PlatformName_Mac = "MacOS";
  static constexpr const char* PlatformName_iOS = "iOS";
  static constexpr const char* PlatformName_Android = "Android";
  static constexpr const char* PlatformName_Windows = "Windows";
  static constexpr const char* BundlesDirName = "Bundles";
  static constexpr const char* BundlesBuildRelPath = "Product/Bundles";
  static constexpr const char* ProductRelPath = "Product";
  static constexpr const char* ToolsPath = "Tools";

  // Whether the document area is searched by default.
  static inline bool UseDocFiles = true;
  static inline bool simulateGameUpdate = false;
  static inline std::string ProductPathWithProtocol;
  static inline std::string ProductPath;
  // The bundles folder below either area; fixed by the platform, so valid before Instance().
  static inline std::string BundlesPathRelative = std::string(BundlesDirName) + "/" + PlatformName_Android + "/";
  static inline std::string ApplicationPath;
  static inline std::string DocumentPathWithProtocol;

  // Creates the instance and initialises the paths on the first call; later calls ignore
  // the argument.
  static KResourceModule& Instance(bool isSimulateGameUpdate = false);
  // Forgets the instance so that the next Instance() initialises the paths again (a new
  // in-app area).
  static void Reset();

  // Persistent-data path + "/", computed on each read.
  static std::string DocumentPath();
  static std::string BuildPlatformName() { return GetBuildPlatformName(); }

  // Resolution: the document copy (when UseDocFiles or containDocFiles), else the in-app
  // copy; `fullPath` is null for Invalid. On Android an in-app hit is always a "jar:" URL.
  // The lookups resolve the areas first (Instance()), so the order of first uses does not
  // matter.
  static GetResourceFullPathType GetResourceFullPath(std::string_view url, bool withFileProtocol,
                                                     std::optional<std::string>& fullPath,
                                                     bool containDocFiles = false);
  // The full path with withFileProtocol and containDocFiles false, or "".
  static std::string GetResourceFullPath(std::string_view filename);
  static bool TryGetDocumentResourceUrl(std::string_view url, bool withFileProtocol, std::string& newUrl);
  static bool TryGetInAppStreamingUrl(std::string_view url, bool withFileProtocol, std::string& newUrl);
  static bool IsStreamingAssetsExists(std::string_view path);
  // In-app bytes; throws std::runtime_error "Not exist StreamingAssets path: " + path.
  static Bytes LoadSyncFromStreamingAssets(std::string_view path);
  // Whole file from the file system; a missing file is logged and throws.
  static Bytes ReadAllBytes(const std::string& resPath);

  static std::string GetAppDataPath();
  static std::string GetBuildPlatformName() { return PlatformName_Android; }
  static std::string GetFileProtocol() { return "file://"; }
  static bool GetIsSimulateHotUpdate() { return simulateGameUpdate; }

  // True for a relative path that stays inside its area; otherwise logs an error naming
  // `operation` and returns false. Not script-visible.
  static bool CheckAreaPath(std::string_view path, std::string_view operation);
  // The rule alone: no "..", no absolute path, no drive prefix.
  static bool IsAreaRelative(std::string_view path);

 private:
  KResourceModule();
};

}  // namespace shell
