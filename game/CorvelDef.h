#pragma once
// Directory names of the resource build pipeline.
namespace shell {

struct CorvelDef {
  static constexpr const char* ResourcesBuildDir = "BundleResources";
  static constexpr const char* ResourcesEditDir = "BundleEditing";
  static constexpr const char* ResourcesBuildCacheDir = "_ResourcesCache_";
  static constexpr const char* ResourcesBuildInfosDir = "ResourcesBuildInfos";
  static constexpr const char* RedundaciesDir = "_Redundancies_";
  static constexpr const char* LuaSourceDir = "Product/Lua";
};

}  // namespace shell
