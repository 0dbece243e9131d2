#pragma once
// The image loader the launcher installs as the framework's loader type: a URL that is no
// package picture is asked of the scripts' texture provider ("HotUpdate/DynamicRes/
// DynamicRes", function LuaGetTexture2D(url)), which answers later with OnGetTexutre2D.
// Answers are cached by URL until a dispose operation. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Texture.h"
#include "platform/lua/LuaHandle.h"
#include "platform/ui/UiImage.h"

namespace shell {

class CustomGLoader : public UiLoader {
 public:
  // Loaders waiting for a URL, by URL; handles, so disposed loaders read as null.
  static inline std::map<std::string, std::vector<Ref<CustomGLoader>>> callbacks;
  static inline std::map<std::string, std::shared_ptr<UiTexture>> cached;
  static inline lua::LuaTable _luaTable;
  static inline lua::LuaFunction _texLoader;

  // Makes every loader created from now on a CustomGLoader (the launcher calls this at
  // start and after a restart).
  static void Register();
  // Asks the provider for `url` (loading the provider module on first use). Throws
  // std::runtime_error when the module or its LuaGetTexture2D is missing.
  static void GetTexture2D(const std::string& url);
  // The provider's answer: completes every loader still waiting for `url` (failure when
  // tex is null) and caches the texture.
  static void OnGetTexutre2D(const std::string& url, Texture2D* tex);
  static void DisposeTextureByName(const std::string& url);
  static void DisposeTexture(const std::shared_ptr<UiTexture>& textrue);
  static void DisposeTextureByBundleName(const std::string& bundleName);
  // Disposes every cached texture and forgets the provider; waiting loaders stay waiting.
  static void DisposeLuaTable();

  void LoadExternal() override;
  void FreeExternal(const std::shared_ptr<UiTexture>& texture) override;
};

}  // namespace shell
