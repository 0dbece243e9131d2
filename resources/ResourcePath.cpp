#include "resources/ResourcePath.h"

#include <filesystem>

#include "engine/Log.h"
#include "engine/Util.h"
#include "resources/KResourceModule.h"

namespace shell {
namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool ResourcePath::Safe() const { return KResourceModule::CheckAreaPath(RelativePath, "ResourcePath"); }

std::string ResourcePath::UnsafePathInApp() const { return KResourceModule::ProductPathWithProtocol + RelativePath; }

std::string ResourcePath::UnsafePathInDocument() const { return KResourceModule::DocumentPath() + RelativePath; }

std::optional<std::string> ResourcePath::PathInApp() const {
  if (!Safe()) return std::nullopt;
  if (CorvelAndroidPlugin::isAssetExists(RelativePath)) return RelativePath;
  return std::nullopt;
}

std::optional<std::string> ResourcePath::PathInDocument() const {
  if (!Safe()) return std::nullopt;
  std::string path = UnsafePathInDocument();
  if (FileExists(path)) return path;
  return std::nullopt;
}

std::optional<std::string> ResourcePath::CurrentPath() const {
  if (KResourceModule::UseDocFiles)
    if (auto doc = PathInDocument()) return doc;
  return PathInApp();
}

std::optional<std::string> ResourcePath::DocumentContent() const { return GetFileContent(PathInDocument()); }

std::optional<std::string> ResourcePath::InAppContent() const {
  if (!Safe()) return std::nullopt;
  auto bytes = CorvelAndroidPlugin::getAssetBytes(RelativePath);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> ResourcePath::DocumentUnzipContent() const { return GetUnzipFileContent(PathInDocument()); }

std::optional<std::string> ResourcePath::InAppUnzipContent() const {
  if (!Safe()) return std::nullopt;
  auto bytes = CorvelAndroidPlugin::getAssetBytes(RelativePath);
  if (!bytes) return std::nullopt;
  return Util::Unzip(*bytes);
}

std::optional<std::string> ResourcePath::DocumentMD5() const { return GetFileMD5(PathInDocument()); }

std::optional<std::string> ResourcePath::GetFileContent(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return Util::GetFileText(*path);
}

std::optional<std::string> ResourcePath::GetUnzipFileContent(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  Bytes bytes = KResourceModule::ReadAllBytes(*path);
  return Util::Unzip(bytes);
}

std::optional<std::string> ResourcePath::GetFileMD5(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return Util::md5file(*path);
}

}  // namespace shell
