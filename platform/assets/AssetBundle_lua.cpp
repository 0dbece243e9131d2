#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(AssetBundle) {
  // Bundles are opened by the resource manager; scripts receive them.
  lua::Class<AssetBundle>("AssetBundle", "An open bundle of named assets")
      .Property("label", [](const AssetBundle& b) { return b.label(); }, "Where the bundle was opened from")
      .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames, "Names of the assets, lower case")
      .Method("Contains", &AssetBundle::Contains, "(name)")
      .Method("Unload", &AssetBundle::Unload, "(unloadAllLoadedObjects) Closes the bundle");
  lua::Class<AssetBundleManifest>("AssetBundleManifest", "The build manifest: bundles and their dependencies")
      .Method("GetAllAssetBundles", &AssetBundleManifest::GetAllAssetBundles)
      .Method("GetDirectDependencies", &AssetBundleManifest::GetDirectDependencies, "(bundle)")
      .Method("GetAllDependencies", &AssetBundleManifest::GetAllDependencies, "(bundle) Direct and indirect, in order");
}

}  // namespace shell
