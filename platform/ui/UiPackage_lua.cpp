#include "platform/lua/Lua.h"
#include "platform/ui/BuiltinResources.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/UiPackage.h"

namespace shell {

LUMORA_LUA_BINDING(UiPackage) {
  // Packages are reached by name; scripts never hold a package itself.
  lua::Class<UiPackage>("UiPackage", "UI packages: items addressed as \"ui://\" + package id + item id")
      .Static("AddPackage", [](const std::string& name) { return UiPackage::AddBuiltinPackage(name)->id(); },
              "(name) Adds a built-in package (once); its id")
      .Static("AddPackageFromDir", [](const std::string& dir) { return UiPackage::AddPackageFromDirectory(dir)->id(); },
              "(dir) Adds the package of a folder with package.json; its id")
      .Static("HasPackage", [](const std::string& name) { return UiPackage::GetByName(name) != nullptr; }, "(name)")
      .Static("RemovePackage", [](const std::string& name) { return UiPackage::RemovePackage(name); }, "(nameOrId)")
      .Static("GetItemURL", &UiPackage::GetItemURL, "(pkgName, itemName) The item's URL, \"\" when unknown")
      .Static("GetItemName", [](const std::string& url) {
                auto [p, item] = UiPackage::GetItemByURL(url);
                return item ? item->name : std::string();
              }, "(url) The item's name, \"\" when unknown")
      .Static("CreateObject", &UiPackage::CreateObject, "(pkgName, itemName) A new object of the item, or nil")
      .Static("CreateObjectFromURL", &UiPackage::CreateObjectFromURL, "(url) A new object of the item, or nil")
      .Static("ItemNames", [](const std::string& name) {
                std::vector<std::string> names;
                if (UiPackage* p = UiPackage::GetByName(name))
                  for (auto& i : p->items()) names.push_back(i.name);
                return names;
              }, "(pkgName) Names of the package's items");

  lua::Class<FontManager>("FontManager", "Fonts of text fields by name, with aliases")
      .Static("RegisterBuiltinFont",
              [](const std::string& name, std::optional<std::string> alias) {
                auto bytes = BuiltinResources::LoadFont(name);
                if (!bytes) throw std::runtime_error("font '" + name + "' is not among the built-in resources");
                if (!FontManager::RegisterFontBytes(name, std::move(*bytes), alias.value_or("")))
                  throw std::runtime_error("font '" + name + "' is not a TrueType font");
              },
              "(name, alias) Loads a built-in font and registers it as name (and alias)")
      .Static("UnregisterFont", [](const std::string& name) { return FontManager::UnregisterFont(name); }, "(name)")
      .Static("HasFont", [](const std::string& name) { return FontManager::FindFont(name) != nullptr; }, "(name)")
      .Static("Names", &FontManager::Names, "Registered font names and aliases");
}

}  // namespace shell
