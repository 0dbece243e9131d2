#include "platform/lua/Lua.h"
#include "resources/ResMgr.h"

namespace shell {

// The file-level operations of the resource manager.
LUMORA_LUA_BINDING(ResMgr) {
  lua::Class<ResMgr>("ResMgr", "The resource manager")
      .Static("SetFileSearchStrategy", &ResMgr::SetFileSearchStrategy)
      .Static("GetLocalVersion", &ResMgr::GetLocalVersion)
      .Static("GetPackageVersion", &ResMgr::GetPackageVersion)
      .Static("GetLocalStage", &ResMgr::GetLocalStage)
      .Static("GetPackageStage", &ResMgr::GetPackageStage)
      .Static("IsBiggerThan", &ResMgr::IsBiggerThan, "(self, other) Three-field numeric comparison")
      .Static("GetDocPath", &ResMgr::GetDocPath)
      .Static("IsReadDirect", &ResMgr::IsReadDirect)
      .Static("LoadFileBytes", &ResMgr::LoadFileBytes, "(relPath, containDocFiles) Bytes, or nil when found nowhere")
      .Static("LoadInAppFileBytes", &ResMgr::LoadInAppFileBytes, "(relPath) In-app bytes; raises when absent")
      .Static("LoadAndUnzipFile", &ResMgr::LoadAndUnzipFile, "(relpath)")
      .Static("LoadAndUnzipInAppFile", &ResMgr::LoadAndUnzipInAppFile, "(relpath)")
      .Static("CopyFile", &ResMgr::CopyFile, "(relPath) In-app file to the document area")
      .Static("WriteDocFile", &ResMgr::WriteDocFile, "(relPath, content)")
      .Static("GetSteamingAssetPath", &ResMgr::GetSteamingAssetPath, "(filename)");
}

}  // namespace shell
