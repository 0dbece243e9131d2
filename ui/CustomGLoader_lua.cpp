#include "platform/lua/Lua.h"
#include "platform/lua/LuaMapProxy.h"
#include "ui/CustomGLoader.h"

namespace shell {
namespace {

using Waiting = std::vector<Ref<CustomGLoader>>;

template <class M>
std::vector<std::string> KeysOf(const M& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& [k, _] : map) keys.push_back(k);
  return keys;
}

// The waiting loaders by URL: a read gives the live loaders as an array, a write replaces
// the list (nil drops it, so a later answer completes nobody).
std::shared_ptr<const lua::MapAccess> CallbacksAccess() {
  static const auto access = lua::MakeMapAccess<Waiting>(
      [] { return KeysOf(CustomGLoader::callbacks); },
      [](const std::string& url) -> std::optional<Waiting> {
        auto it = CustomGLoader::callbacks.find(url);
        if (it == CustomGLoader::callbacks.end()) return std::nullopt;
        Waiting live;
        for (const auto& ref : it->second)
          if (ref) live.push_back(ref);
        return live;
      },
      [](const std::string& url, std::optional<Waiting> list) {
        if (list) CustomGLoader::callbacks[url] = std::move(*list);
        else CustomGLoader::callbacks.erase(url);
      });
  return access;
}

// The cached textures by URL: a write caches a texture for loaders to come, nil forgets
// the entry (without disposing the texture).
std::shared_ptr<const lua::MapAccess> CachedAccess() {
  static const auto access = lua::MakeMapAccess<std::shared_ptr<UiTexture>>(
      [] { return KeysOf(CustomGLoader::cached); },
      [](const std::string& url) -> std::optional<std::shared_ptr<UiTexture>> {
        auto it = CustomGLoader::cached.find(url);
        if (it == CustomGLoader::cached.end()) return std::nullopt;
        return it->second;
      },
      [](const std::string& url, std::optional<std::shared_ptr<UiTexture>> tex) {
        if (tex) CustomGLoader::cached[url] = std::move(*tex);
        else CustomGLoader::cached.erase(url);
      });
  return access;
}

}  // namespace

LUMORA_LUA_BINDING(CustomGLoader) {
  lua::Class<CustomGLoader>("CustomGLoader", "Image loader that asks the scripts for textures outside UI packages")
      .Base<UiLoader>()
      .StaticProperty("callbacks", [] { return lua::MapProxy<Waiting>{CallbacksAccess()}; },
                      "Live view: the loaders waiting for each URL (assign an array to replace, nil to drop)")
      .StaticProperty("cached", [] { return lua::MapProxy<std::shared_ptr<UiTexture>>{CachedAccess()}; },
                      "Live view: the cached texture of each URL (assign to cache, nil to forget)")
      .StaticProperty("_luaTable", [] { return CustomGLoader::_luaTable; })
      .StaticProperty("_texLoader", [] { return CustomGLoader::_texLoader; })
      .Static("Register", &CustomGLoader::Register, "Makes loaders created from now on script-aware")
      .Static("GetTexture2D", &CustomGLoader::GetTexture2D, "(url) Asks the texture provider for url")
      .Static("OnGetTexutre2D", &CustomGLoader::OnGetTexutre2D,
              "(url, tex) The provider's answer (tex nil: failed); completes the waiting loaders")
      .Static("DisposeTextureByName", &CustomGLoader::DisposeTextureByName, "(url)")
      .Static("DisposeTexture", &CustomGLoader::DisposeTexture, "(textrue)")
      .Static("DisposeTextureByBundleName", &CustomGLoader::DisposeTextureByBundleName, "(bundleName)")
      .Static("DisposeLuaTable", &CustomGLoader::DisposeLuaTable, "Disposes cached textures and forgets the provider");
}

}  // namespace shell
