#pragma once
// Process-level facts and requests of the current engine: the two file areas, quit,
// focus, build flags. Main thread only unless noted.
#include <filesystem>
#include <string>

namespace shell {

class Application {
 public:
  // Document area: the writable directory of hot-updated files, logs and preferences.
  static const std::filesystem::path& persistentDataPath();
  // In-app area: the packaged read-only files (a directory or a package file).
  static const std::filesystem::path& streamingAssetsPath();
  static void SetPaths(std::filesystem::path appArea, std::filesystem::path dataDir);

  // Ends the frame loop after the current frame with `exitCode`. Any thread.
  static void Quit(int exitCode = 0);
  static bool isFocused();
  static bool isDebugBuild();
  // True only inside an authoring editor; the shell never is one.
  static bool isEditor() { return false; }
  // The shell's own version text.
  static std::string version();
  static void SetVersion(std::string version);
};

}  // namespace shell
