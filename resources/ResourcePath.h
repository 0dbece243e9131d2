#pragma once
// One relative path looked at in both areas (pre-release version files). Accessors answer
// null (nullopt) where the file is absent or the path leaves its area. Main thread only.
#include <optional>
#include <string>

namespace shell {

class ResourcePath {
 public:
  ResourcePath() = default;
  explicit ResourcePath(std::string relativePath) : RelativePath(std::move(relativePath)) {}

  std::string RelativePath;

  std::string UnsafePathInApp() const;
  std::string UnsafePathInDocument() const;
  // The relative path when the asset helper reports the asset (Android), else null.
  std::optional<std::string> PathInApp() const;
  std::optional<std::string> PathInDocument() const;
  // The document path when UseDocFiles is set and the document file exists, else PathInApp.
  std::optional<std::string> CurrentPath() const;
  std::optional<std::string> DocumentContent() const;
  std::optional<std::string> InAppContent() const;
  std::optional<std::string> DocumentUnzipContent() const;
  std::optional<std::string> InAppUnzipContent() const;
  std::optional<std::string> DocumentMD5() const;

  static std::optional<std::string> GetFileContent(const std::optional<std::string>& path);
  static std::optional<std::string> GetUnzipFileContent(const std::optional<std::string>& path);
  static std::optional<std::string> GetFileMD5(const std::optional<std::string>& path);

 private:
  bool Safe() const;
};

}  // namespace shell
