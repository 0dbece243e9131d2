#pragma once
// How package items become objects: a creator registered for an item URL makes the object of
// that item (bound classes, script extensions), and the loader type makes every loader.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/UiImage.h"
#include "platform/ui/UiObject.h"

namespace shell {

class UiFactory {
 public:
  using Creator = std::function<std::unique_ptr<UiComponent>()>;
  using LoaderCreator = std::function<std::unique_ptr<UiLoader>()>;

  // Registers (or, with an empty creator, removes) the creator for a "ui://" item URL.
  static void SetPackageItemExtension(const std::string& url, Creator creator);
  static bool HasPackageItemExtension(std::string_view url);
  // Sets the type every loader is made as (empty: the plain loader).
  static void SetLoaderType(LoaderCreator creator);
  // A new (unowned) loader of the current loader type.
  static std::unique_ptr<UiLoader> NewLoader();
  // The creator's object for `url`, or null when none is registered.
  static std::unique_ptr<UiComponent> NewExtension(std::string_view url);
  // Forgets creators and the loader type.
  static void Clear();
};

}  // namespace shell
