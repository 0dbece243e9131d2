#pragma once
// Directory, copy, move and file-creation helpers over full paths, and Base64 avatar images
// stored in the document area's "Avatar/" folder. No shared state; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::Lumora::Utils {

using Bytes = std::vector<uint8_t>;

enum class SearchOption { TopDirectoryOnly = 0, AllDirectories = 1 };

class FileTool {
 public:
  static void CreateEmptyPath(const std::string& path);
  static void CleanFolder(const std::string& path);
  static void DeletePathFiles(const std::string& path);
  static void CreateFileDirectory(const std::string& filePath);
  static void CreateDirectory(const std::string& directory);
  static void EnsureDirExist(const std::string& path);
  static int64_t GetFileSize(const std::string& filePath);
  static std::string CombinePath(std::string_view path1, std::string_view path2);
  // Appends (or creates) str + fileName; false with the message logged on an I/O error.
  static bool AppendFile(const std::string& str, const std::string& fileName, std::span<const uint8_t> array);
  // Replaces str + fileName, creating its directory; false with the message logged on an I/O error.
  static bool CreateFile(const std::string& str, const std::string& fileName, std::span<const uint8_t> array);
  static std::optional<Bytes> ReadFile(const std::string& filePath);
  static void CopyFileOrDirectory(const std::string& srcPath, const std::string& dstPath);
  static void CopyFile(const std::string& sourceFile, const std::string& targetFile);
  // `searchPattern` with "*" and "?" wildcards matched against file names.
  static void CopyFolder(const std::string& source, const std::string& dest, std::string_view searchPattern,
                         SearchOption option);
  static void CopyFloder2(const std::string& source, const std::string& dest);
  static void MoveFile(const std::string& srcPath, const std::string& dstPath);
  // Depth first: every sub-directory's results (in name order), then the folder's own files
  // matching `filter`.
  static std::vector<std::string> FindFile(const std::string& FoldPath, std::string_view filter);
  static void SafeDeleteFile(const std::string& filePath);
  static void DeleteFile(const std::string& filePath);
  static void DeleteFolder(const std::string& path);
  static bool IsFileExist(const std::string& path);
  static bool IsFolderExist(const std::string& path);
  // Writes the decoded image to the avatar folder as imgFileName + ".jpg"; returns the full
  // path, or nullopt when nothing decoded or the name leaves the folder.
  static std::optional<std::string> Base64ToImg(std::string_view data, const std::string& imgFileName);
  // Same, named by the MD5 of the decoded bytes; returns that MD5.
  static std::optional<std::string> Base64ToImg(std::string_view data);
  // Base64 decoding with a second, repaired attempt (line feeds removed, padding added).
  static Bytes GetImgData(std::string_view data, std::string_view fileName);
  // Matches a file name against a "*"/"?" pattern ("*" alone or empty matches all).
  static bool MatchPattern(std::string_view name, std::string_view pattern);
  static std::string AvatarFolder();
};

}  // namespace shell::Lumora::Utils
