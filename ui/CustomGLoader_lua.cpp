#include "platform/lua/Lua.h"
#include "ui/CustomGLoader.h"

namespace shell {
namespace {

// Raw: conversion errors are raised after leaving the catch block.
int Callbacks(lua_State* L) {
  std::string error;
  try {
    lua_newtable(L);
    for (auto& [url, list] : CustomGLoader::callbacks) {
      lua_newtable(L);
      lua_Integer n = 0;
      for (auto& ref : list)
        if (CustomGLoader* l = ref.Get()) {
          lua::PushArg(L, l);
          lua_rawseti(L, -2, ++n);
        }
      lua_setfield(L, -2, url.c_str());
    }
    return 1;
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Raised from a message kept outside this frame: the longjmp skips our destructors.
  lua::detail::SetPending(std::move(error), true);
  return lua::detail::RaisePending(L);
}

int Cached(lua_State* L) {
  std::string error;
  try {
    lua_newtable(L);
    for (auto& [url, tex] : CustomGLoader::cached) {
      lua::PushArg(L, tex);
      lua_setfield(L, -2, url.c_str());
    }
    return 1;
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Raised from a message kept outside this frame: the longjmp skips our destructors.
  lua::detail::SetPending(std::move(error), true);
  return lua::detail::RaisePending(L);
}

}  // namespace

LUMORA_LUA_BINDING(CustomGLoader) {
  lua::Class<CustomGLoader>("CustomGLoader", "Image loader that asks the scripts for textures outside UI packages")
      .Base<UiLoader>()
      .RawStatic("GetCallbacks", &Callbacks, "(): table<string, CustomGLoader[]> Loaders waiting, by URL")
      .RawStatic("GetCached", &Cached, "(): table<string, UiTexture> Cached textures by URL")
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
