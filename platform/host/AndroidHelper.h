#pragma once
// Desktop host of the Android build's Java asset helper: the three static methods that
// read packaged files of the in-app area, for paths relative to the packaged assets root.
//
// The in-app area (Application::streamingAssetsPath()) is either
//   - a directory: its files are the packaged assets ("a/b.txt" is <dir>/a/b.txt), or
//   - a zip package file (an APK-like archive): the packaged assets are its entries below
//     "assets/" ("a/b.txt" is the entry "assets/a/b.txt"), the way an APK holds them.
// Paths never leave the assets root: ".." segments and absolute paths name no asset.
// The package file is opened once and kept open until the area changes or Reset().
// While the Java bridge runs, the calls go to the host's Java asset helper class (setting
// "android.assetHelperClass", default com.lumora.host.AndroidHelper), as on a phone.
// Any thread (calls are serialised).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Raised when the helper cannot be obtained: no in-app area, or one that is neither a
// directory nor a readable zip package.
class AssetHelperError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AndroidHelper {
 public:
  static bool isAssetExists(std::string_view path);
  // Largest asset read into memory unless the caller names a smaller limit.
  static constexpr uint64_t kMaxAssetBytes = 512ull << 20;

  // The asset's bytes, or nullopt when there is no such asset. An asset longer than
  // `maxBytes`, or one that cannot be read (a damaged package entry), is logged and nullopt.
  static std::optional<std::vector<uint8_t>> getAssetBytes(std::string_view path, uint64_t maxBytes = kMaxAssetBytes);
  // The asset's text (its bytes as UTF-8), or nullopt as for getAssetBytes.
  static std::optional<std::string> getAssetString(std::string_view path, uint64_t maxBytes = kMaxAssetBytes);
  // Closes the package file; the next call opens the current area again.
  static void Reset();
};

}  // namespace shell
