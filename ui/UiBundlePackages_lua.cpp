#include "platform/lua/Lua.h"
#include "ui/UiBundlePackages.h"

namespace shell {

LUMORA_LUA_BINDING(UiBundlePackages) {
  lua::Class<UiBundlePackages>("UiBundlePackages", "UI packages packed into bundles \"ui/<name>\"")
      .Static("AddPackage", &UiBundlePackages::AddPackage, "(name) Adds the package from its bundle (once); its id")
      .Static("RemovePackage", &UiBundlePackages::RemovePackage, "(name) Removes it and releases its bundle");
}

}  // namespace shell
