#include "resources/ResMgr.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/scene/Application.h"

namespace shell {
namespace {

std::string Text(const std::optional<Bytes>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A version field: decimal digits with optional surrounding blanks; empty counts 0.
int VersionField(std::string_view field) {
  size_t b = field.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return field.empty() ? 0 : throw std::invalid_argument("version field is blank");
  size_t e = field.find_last_not_of(" \t\r\n");
  return Util::Int(field.substr(b, e - b + 1));
}

std::vector<std::string_view> SplitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

ResMgr& ResMgr::Instance() {
  static ResMgr instance;
  return instance;
}

void ResMgr::SetFileSearchStrategy() {
  std::optional<std::string> fullPath;
  auto where = KResourceModule::GetResourceFullPath("version.txt", false, fullPath, true);
  if (where == GetResourceFullPathType::InApp) {
    Log::Info("只有内部文件, UseDocFiles: false");
    return;
  }
  std::string localStage = GetLocalStage();
  std::string packageStage = GetPackageStage();
  std::string localVersion = GetLocalVersion();
  std::string packageVersion = GetPackageVersion();
  // A version file that is not a version (damaged, or written by an older shell) counts as
  // older: this only reports, and must not stop the launch.
  bool bigger = false;
  try {
    bigger = IsBiggerThan(localVersion, packageVersion);
  } catch (const std::exception& e) {
    Log::Error("SetFileSearchStrategy: {0}", e.what());
  }
  if (localStage == packageStage && bigger)
    Log::Info("外部版本大, UseDocFiles: true");
  else
    Log::Info("外部版本小, UseDocFiles: false");
}

std::string ResMgr::GetLocalVersion() { return Text(LoadFileBytes("version.txt", true)); }
std::string ResMgr::GetPackageVersion() { return Text(LoadInAppFileBytes("version.txt")); }
std::string ResMgr::GetLocalStage() { return Text(LoadFileBytes("stage", true)); }
std::string ResMgr::GetPackageStage() { return Text(LoadInAppFileBytes("stage")); }

bool ResMgr::IsBiggerThan(std::string_view self, std::string_view other) {
  auto a = SplitDots(self);
  auto b = SplitDots(other);
  if (a.size() < 3 || b.size() < 3) throw std::out_of_range("IsBiggerThan: a version has three fields");
  for (size_t i = 0; i < 3; ++i) {
    int x = VersionField(a[i]), y = VersionField(b[i]);
    if (x > y) return true;
    if (x < y) return false;
  }
  return false;
}

std::string ResMgr::GetDocPath() { return KResourceModule::DocumentPath(); }

bool ResMgr::IsReadDirect() { return Application::isEditor() && !KResourceModule::simulateGameUpdate; }

std::optional<Bytes> ResMgr::LoadFileBytes(std::string_view relPath, bool containDocFiles) {
  if (IsReadDirect()) return KResourceModule::LoadSyncFromStreamingAssets(relPath);
  Log::Debug("relPath: {0}", relPath);
  std::optional<std::string> fullPath;
  switch (KResourceModule::GetResourceFullPath(relPath, false, fullPath, containDocFiles)) {
    case GetResourceFullPathType::Invalid:
      return std::nullopt;
    case GetResourceFullPathType::InDocument:
      Log::Debug("fullPath: {0}", *fullPath);
      return KResourceModule::ReadAllBytes(*fullPath);
    case GetResourceFullPathType::InApp:
      return KResourceModule::LoadSyncFromStreamingAssets(relPath);
  }
  return std::nullopt;
}

Bytes ResMgr::LoadInAppFileBytes(std::string_view relPath) { return KResourceModule::LoadSyncFromStreamingAssets(relPath); }

std::string ResMgr::LoadAndUnzipFile(std::string_view relpath) {
  auto bytes = LoadFileBytes(relpath, false);
  if (!bytes) throw std::runtime_error("LoadAndUnzipFile: not found: " + std::string(relpath));
  return Util::Unzip(*bytes);
}

std::string ResMgr::LoadAndUnzipInAppFile(std::string_view relpath) { return Util::Unzip(LoadInAppFileBytes(relpath)); }

void ResMgr::CopyFile(std::string_view relPath) {
  if (!KResourceModule::CheckAreaPath(relPath, "CopyFile")) return;
  Bytes bytes = LoadInAppFileBytes(relPath);
  std::string target = KResourceModule::DocumentPath() + std::string(relPath);
  Util::WriteFile(target, bytes, false);
  Log::Debug("copyFile: {0} -> {1}", relPath, target);
}

void ResMgr::WriteDocFile(std::string_view relPath, std::span<const uint8_t> content) {
  if (!KResourceModule::CheckAreaPath(relPath, "WriteDocFile")) return;
  Util::WriteFile(KResourceModule::DocumentPath() + std::string(relPath), content, false);
}

std::string ResMgr::GetSteamingAssetPath(std::string_view filename) { return KResourceModule::GetResourceFullPath(filename); }

}  // namespace shell
