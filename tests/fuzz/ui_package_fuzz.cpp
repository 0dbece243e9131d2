// UI package descriptions (package.json of built-in packages and of the UI bundles): a
// description adds a package or is refused with std::runtime_error naming the problem.
// Every item of an added package is then built (components with their children,
// controllers, transitions and texts; pictures decode from a small PNG that every file
// name reads as) and disposed, and nothing stays loose.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Texture.h"
#include "platform/base/EngineLog.h"
#include "platform/ui/UiObject.h"
#include "platform/ui/UiPackage.h"

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (EngineLog::SetMuted(true), true);
  (void)quiet;
  static const std::vector<uint8_t> kPng = [] {
    Texture2D t(2, 2);
    t.Fill({200, 10, 10, 255});
    return t.EncodeToPNG();
  }();
  UiPackage* pkg = nullptr;
  try {
    pkg = UiPackage::AddPackage(std::string_view(reinterpret_cast<const char*>(data), size),
                                [](const std::string& file) -> std::optional<std::vector<uint8_t>> {
                                  if (file.empty() || file[0] == '!') return std::nullopt;
                                  return kPng;
                                });
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (UiPackage::GetById(pkg->id()) != pkg || UiPackage::GetByName(pkg->name()) != pkg) __builtin_trap();
  for (const UiPackageItem& item : pkg->items()) {
    auto [owner, found] = UiPackage::GetItemByURL(pkg->URLOf(item));
    if (!found) __builtin_trap();
    (void)owner;
    try {
      if (UiObject* o = pkg->CreateItemObject(item)) o->Dispose();
    } catch (const std::runtime_error&) {
    }
  }
  UiPackage::RemoveAllPackages();
  if (UiObject::LooseCount() != 0) __builtin_trap();
  return 0;
}
