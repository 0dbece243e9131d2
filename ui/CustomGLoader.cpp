#include "ui/CustomGLoader.h"

#include <stdexcept>

#include "engine/LuaModule.h"
#include "platform/base/EngineLog.h"
#include "platform/lua/Lua.h"
#include "platform/ui/UiFactory.h"

namespace shell {

void CustomGLoader::Register() {
  UiFactory::SetLoaderType([] { return std::make_unique<CustomGLoader>(); });
}

void CustomGLoader::LoadExternal() {
  const std::string& u = url();
  if (u.empty() || u == "null") {
    EngineLog::Write(LogType::Log, "url is null");
    return;
  }
  if (auto it = cached.find(u); it != cached.end()) {
    OnExternalLoadSuccess(it->second);
    return;
  }
  callbacks[u].emplace_back(this);
  EngineLog::Write(LogType::Log, "CustomGLoader========" + u);
  GetTexture2D(u);
}

void CustomGLoader::FreeExternal(const std::shared_ptr<UiTexture>&) {}

void CustomGLoader::GetTexture2D(const std::string& url) {
  if (!_texLoader.Valid()) {
    lua::LuaValue module = LuaModule::Instance().CallScript("HotUpdate/DynamicRes/DynamicRes");
    if (module.Type() == LUA_TTABLE) _luaTable = module.As<lua::LuaTable>();
    if (!_luaTable.Valid()) throw std::runtime_error("CustomGLoader: the texture provider HotUpdate/DynamicRes/DynamicRes is not a module table");
    lua::LuaValue fn = _luaTable.Get<lua::LuaValue>("LuaGetTexture2D");
    if (fn.Type() != LUA_TFUNCTION) throw std::runtime_error("CustomGLoader: the texture provider has no function LuaGetTexture2D");
    _texLoader = fn.As<lua::LuaFunction>();
  }
  // A copy: the provider may dispose the loader state (and this handle) while it runs.
  const lua::LuaFunction loader = _texLoader;
  loader.Call(url);
}

void CustomGLoader::OnGetTexutre2D(const std::string& url, Texture2D* tex) {
  auto it = callbacks.find(url);
  if (it == callbacks.end()) return;
  std::vector<Ref<CustomGLoader>> waiting = std::move(it->second);
  callbacks.erase(it);
  if (tex && !cached.count(url)) cached[url] = std::make_shared<UiTexture>(tex);
  // Taken once: a loader's handlers may change the cache while the list is completed.
  std::shared_ptr<UiTexture> texture = tex ? cached[url] : nullptr;
  for (auto& ref : waiting) {
    CustomGLoader* loader = ref.Get();
    if (!loader || loader->url() != url) continue;
    if (texture) loader->OnExternalLoadSuccess(texture);
    else loader->OnExternalLoadFailed();
  }
}

void CustomGLoader::DisposeTextureByName(const std::string& url) {
  auto it = cached.find(url);
  if (it == cached.end()) return;
  DisposeTexture(it->second);
  cached.erase(it);
}

void CustomGLoader::DisposeTexture(const std::shared_ptr<UiTexture>& textrue) {
  if (!textrue) return;
  textrue->SetUnloadOnDispose(true);
  textrue->Dispose();
}

void CustomGLoader::DisposeTextureByBundleName(const std::string& bundleName) {
  for (auto it = cached.begin(); it != cached.end();) {
    if (it->first.find(bundleName) != std::string::npos) {
      DisposeTexture(it->second);
      it = cached.erase(it);
    } else {
      ++it;
    }
  }
}

void CustomGLoader::DisposeLuaTable() {
  for (auto& [_, t] : cached) DisposeTexture(t);
  cached.clear();
  _luaTable.Reset();
  _texLoader.Reset();
}

}  // namespace shell
