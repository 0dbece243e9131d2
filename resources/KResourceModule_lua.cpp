#include "platform/lua/Lua.h"
#include "resources/KResourceModule.h"

namespace shell {

LUMORA_LUA_BINDING(KResourceModule) {
  using K = KResourceModule;
  lua::Enum<GetResourceFullPathType>("GetResourceFullPathType")
      .Value("Invalid", GetResourceFullPathType::Invalid)
      .Value("InApp", GetResourceFullPathType::InApp)
      .Value("InDocument", GetResourceFullPathType::InDocument);
  lua::Class<K>("KResourceModule", "Where resource files live and how relative paths resolve")
      .Static("Instance", [](std::optional<bool> simulate) { K::Instance(simulate.value_or(false)); },
              "(isSimulateGameUpdate) Initialises the paths on the first call")
      .Static("GetResourceFullPath",
              [](std::string_view url, bool withFileProtocol, std::optional<bool> containDocFiles) {
                std::optional<std::string> fullPath;
                auto type = K::GetResourceFullPath(url, withFileProtocol, fullPath, containDocFiles.value_or(false));
                return std::make_tuple(type, fullPath);
              },
              "(url, withFileProtocol, containDocFiles) The area type, then the full path (nil when not found)")
      .Static("GetResourceFullPath", static_cast<std::string (*)(std::string_view)>(&K::GetResourceFullPath),
              "(filename) The full path, or \"\"")
      .Static("TryGetDocumentResourceUrl", &K::TryGetDocumentResourceUrl,
              "(url, withFileProtocol) Whether the document file exists, then its URL")
      .Static("TryGetInAppStreamingUrl", &K::TryGetInAppStreamingUrl,
              "(url, withFileProtocol) Whether the in-app file exists, then its URL")
      .Static("IsStreamingAssetsExists", &K::IsStreamingAssetsExists, "(path)")
      .Static("LoadSyncFromStreamingAssets", &K::LoadSyncFromStreamingAssets, "(path) In-app bytes; raises when absent")
      .Static("ReadAllBytes", &K::ReadAllBytes, "(resPath) Whole file; raises when absent")
      .Static("GetAppDataPath", &K::GetAppDataPath)
      .Static("GetBuildPlatformName", &K::GetBuildPlatformName)
      .Static("GetFileProtocol", &K::GetFileProtocol)
      .Static("GetIsSimulateHotUpdate", &K::GetIsSimulateHotUpdate)
      .StaticField("UseDocFiles", &K::UseDocFiles)
      .StaticProperty("DocumentPath", [] { return K::DocumentPath(); })
      .StaticProperty("ProductPath", [] { return K::ProductPath; })
      .StaticProperty("ProductPathWithProtocol", [] { return K::ProductPathWithProtocol; })
      .StaticProperty("ApplicationPath", [] { return K::ApplicationPath; })
      .StaticProperty("BundlesPathRelative", [] { return K::BundlesPathRelative; })
      .StaticProperty("BuildPlatformName", [] { return K::BuildPlatformName(); })
      .StaticField("DocumentPathWithProtocol", &K::DocumentPathWithProtocol)
      .Constant("PlatformName_Mac", std::string(K::PlatformName_Mac))
      .Constant("PlatformName_iOS", std::string(K::PlatformName_iOS))
      .Constant("PlatformName_Android", std::string(K::PlatformName_Android))
      .Constant("PlatformName_Windows", std::string(K::PlatformName_Windows))
      .Constant("BundlesDirName", std::string(K::BundlesDirName))
      .Constant("BundlesBuildRelPath", std::string(K::BundlesBuildRelPath))
      .Constant("ProductRelPath", std::string(K::ProductRelPath))
      .Constant("ToolsPath", std::string(K::ToolsPath));
}

}  // namespace shell
