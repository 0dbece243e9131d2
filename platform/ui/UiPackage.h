#pragma once
// UI packages: a package has an id, a name and items (pictures and components) with ids,
// addressed as "ui://" + package id + item id and by name within the package. A package is
// read from its description (JSON, docs/UI_PACKAGE_FORMAT.md) and a reader of the files
// beside it; pictures decode on first use. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiObject.h"
#include "platform/ui/UiTexture.h"

namespace shell {

enum class UiItemType { Image, Component };

struct UiItemSource;  // the item's description, kept by the package

struct UiPackageItem {
  std::string id;
  std::string name;
  UiItemType type = UiItemType::Image;
  float width = 0, height = 0;
  std::string file;       // picture file (images)
  std::string extension;  // component role: "", "button", "label", "progressBar", "window"
  std::shared_ptr<const UiItemSource> source;
};

class UiPackage {
 public:
  using FileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& file)>;

  // Adds a package from its description and a reader of its picture files. A package of the
  // same id is replaced. Throws std::runtime_error naming the problem for a bad description.
  static UiPackage* AddPackage(std::string_view description, FileReader reader);
  // Adds the built-in package `name` ("ui/<name>/package.json" of BuiltinResources); an
  // already added package of that name is returned as it is.
  static UiPackage* AddBuiltinPackage(std::string_view name);
  // Adds the package of a folder holding package.json and its pictures (development and
  // tests). Throws std::runtime_error when the folder has no readable package.json.
  static UiPackage* AddPackageFromDirectory(const std::string& dir);
  static UiPackage* GetByName(std::string_view name);
  static UiPackage* GetById(std::string_view id);
  static bool RemovePackage(std::string_view nameOrId);
  static void RemoveAllPackages();
  static std::vector<std::string> PackageNames();

  // The item of a "ui://" URL of any added package, with its package; nulls when unknown.
  static std::pair<UiPackage*, const UiPackageItem*> GetItemByURL(std::string_view url);
  static std::string GetItemURL(std::string_view pkgName, std::string_view itemName);
  // Builds the component (or image) of an item; the object is loose. Null when the package
  // or item does not exist.
  static UiObject* CreateObject(std::string_view pkgName, std::string_view itemName);
  static UiObject* CreateObjectFromURL(std::string_view url);

  // Most objects one item builds: components that hold several of each other multiply.
  static constexpr size_t kMaxObjects = 1 << 16;

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const UiPackageItem* GetItem(std::string_view itemId) const;
  const UiPackageItem* GetItemByName(std::string_view itemName) const;
  const std::vector<UiPackageItem>& items() const { return items_; }
  std::string URLOf(const UiPackageItem& item) const { return "ui://" + id_ + item.id; }
  // The decoded picture of an image item (shared by every object showing it), or null.
  std::shared_ptr<UiTexture> GetTexture(const UiPackageItem& item);
  // Builds an item's object (loose); null for an unknown item.
  UiObject* CreateItemObject(const UiPackageItem& item);

  ~UiPackage();

 private:
  UiPackage() = default;
  // The object of a component item: its registered creator's, else by its extension.
  std::unique_ptr<UiComponent> NewComponent(const UiPackageItem& item) const;
  // `objects` counts the objects built for one CreateItemObject, at most kMaxObjects.
  void Construct(UiComponent& component, const UiPackageItem& item, int depth, size_t& objects);
  UiObject* BuildChild(const UiItemSource& child, int depth);
  // BuildChild's object of `type`; `made` is set as soon as the object exists.
  UiObject* BuildChildOf(const std::string& type, const UiItemSource& child, UiObject*& made);
  std::string id_, name_;
  std::vector<UiPackageItem> items_;
  std::map<std::string, size_t, std::less<>> byId_, byName_;
  std::map<std::string, std::shared_ptr<UiTexture>, std::less<>> textures_;
  FileReader reader_;
};

}  // namespace shell
