#include "resources/KResourceModule.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "engine/Log.h"
#include "platform/base/RegularFile.h"
#include "platform/host/AndroidHelper.h"
#include "platform/scene/Application.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<KResourceModule>& InstanceSlot() {
  static std::unique_ptr<KResourceModule> instance;
  return instance;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

bool CorvelAndroidPlugin::isAssetExists(std::string_view path) { return AndroidHelper::isAssetExists(path); }
std::optional<Bytes> CorvelAndroidPlugin::getAssetBytes(std::string_view path) {
  return AndroidHelper::getAssetBytes(path);
}
std::optional<std::string> CorvelAndroidPlugin::getAssetString(std::string_view path) {
  return AndroidHelper::getAssetString(path);
}

KResourceModule::KResourceModule() {
  BundlesPathRelative = std::string(BundlesDirName) + "/" + GetBuildPlatformName() + "/";
  DocumentPathWithProtocol = GetFileProtocol() + DocumentPath();
  // Android: the data path is the installed package; its assets lie below "!/assets".
  const std::string dataPath = Application::streamingAssetsPath().generic_string();
  ApplicationPath = "jar:" + GetFileProtocol() + dataPath + "!/assets";
  ProductPathWithProtocol = ApplicationPath + "/";
  ProductPath = dataPath + "!/assets/";
  if (Application::isDebugBuild()) {
    Log::Info("ResourceManager ApplicationPath: {0}", ApplicationPath);
    Log::Info("ResourceManager ProductPathWithProtocol: {0}", ProductPathWithProtocol);
    Log::Info("ResourceManager ProductPathWithoutProtocol: {0}", ProductPath);
    Log::Info("ResourceManager DocumentResourcesPath: {0}", DocumentPathWithProtocol);
    Log::Info(std::string(80, '='));
  }
}

KResourceModule& KResourceModule::Instance(bool isSimulateGameUpdate) {
  auto& slot = InstanceSlot();
  if (!slot) {
    simulateGameUpdate = isSimulateGameUpdate;
    slot.reset(new KResourceModule());
  }
  return *slot;
}

void KResourceModule::Reset() {
  InstanceSlot().reset();
  AndroidHelper::Reset();
}

std::string KResourceModule::DocumentPath() { return Application::persistentDataPath().generic_string() + "/"; }

std::string KResourceModule::GetAppDataPath() { return Application::persistentDataPath().generic_string(); }

bool KResourceModule::IsAreaRelative(std::string_view path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return false;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool KResourceModule::CheckAreaPath(std::string_view path, std::string_view operation) {
  if (IsAreaRelative(path)) return true;
  Log::Error("{0}: refused a path outside its area: {1}", operation, path);
  return false;
}

bool KResourceModule::TryGetDocumentResourceUrl(std::string_view url, bool withFileProtocol, std::string& newUrl) {
  Instance();
  newUrl = (withFileProtocol ? DocumentPathWithProtocol : DocumentPath()) + std::string(url);
  if (!CheckAreaPath(url, "TryGetDocumentResourceUrl")) return false;
  return FileExists(DocumentPath() + std::string(url));
}

bool KResourceModule::TryGetInAppStreamingUrl(std::string_view url, bool withFileProtocol, std::string& newUrl) {
  Instance();
  newUrl = (withFileProtocol ? ProductPathWithProtocol : ProductPath) + std::string(url);
  if (!CheckAreaPath(url, "TryGetInAppStreamingUrl")) return false;
  return CorvelAndroidPlugin::isAssetExists(url);
}

GetResourceFullPathType KResourceModule::GetResourceFullPath(std::string_view url, bool withFileProtocol,
                                                            std::optional<std::string>& fullPath,
                                                            bool containDocFiles) {
  fullPath.reset();
  if (url.empty()) Log::Error("尝试获取一个空的资源路径！");
  if (!CheckAreaPath(url, "GetResourceFullPath")) return GetResourceFullPathType::Invalid;
  std::string docUrl, inAppUrl;
  bool inDocument = false;
  // The document answer keeps the caller's protocol choice; the in-app one is a URL on Android.
  if (UseDocFiles || containDocFiles) inDocument = TryGetDocumentResourceUrl(url, withFileProtocol, docUrl);
  bool inApp = TryGetInAppStreamingUrl(url, true, inAppUrl);
  if (inDocument) {
    fullPath = docUrl;
    return GetResourceFullPathType::InDocument;
  }
  if (inApp) {
    fullPath = inAppUrl;
    return GetResourceFullPathType::InApp;
  }
  Log::Warning("[Not Found] StreamingAssetsPath Url Resource: {0}", url);
  return GetResourceFullPathType::Invalid;
}

std::string KResourceModule::GetResourceFullPath(std::string_view filename) {
  std::optional<std::string> fullPath;
  GetResourceFullPath(filename, false, fullPath, false);
  return fullPath.value_or("");
}

bool KResourceModule::IsStreamingAssetsExists(std::string_view path) {
  if (!CheckAreaPath(path, "IsStreamingAssetsExists")) return false;
  return CorvelAndroidPlugin::isAssetExists(path);
}

Bytes KResourceModule::LoadSyncFromStreamingAssets(std::string_view path) {
  std::optional<Bytes> bytes;
  if (IsStreamingAssetsExists(path)) bytes = CorvelAndroidPlugin::getAssetBytes(path);
  if (!bytes) throw std::runtime_error("Not exist StreamingAssets path: " + std::string(path));
  return std::move(*bytes);
}

Bytes KResourceModule::ReadAllBytes(const std::string& resPath) {
  if (!FileExists(resPath)) Log::Error("ReadAllBytes file not found: {0}", resPath);
  std::error_code ec;
  if (!std::filesystem::exists(resPath, ec)) throw std::runtime_error("Could not find file '" + resPath + "'.");
  std::string why;
  std::optional<Bytes> bytes = RegularFile::Read(resPath, &why);
  if (!bytes) throw std::runtime_error("Could not read file '" + resPath + "': " + why + ".");
  return std::move(*bytes);
}

}  // namespace shell
