#include "ui/FUIUtils.h"

#include <stdexcept>

#include "engine/Log.h"
#include "platform/base/EngineLog.h"
#include "platform/base/ScriptErrors.h"
#include "platform/lua/Lua.h"
#include "platform/scene/Application.h"
#include "platform/ui/BuiltinResources.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiFactory.h"

namespace shell {
namespace {

// Calls table.Extend(instance, url) and keeps a returned table as the instance's peer.
void Extend(const lua::LuaTable& table, const std::string& url, UiComponent& obj) {
  if (!table.Valid()) return;
  try {
    lua::LuaValue fn = table.Get<lua::LuaValue>("Extend");
    if (fn.Type() != LUA_TFUNCTION) {
      Log::Error("SetExtension {0}: the table has no function Extend", url);
      return;
    }
    lua::LuaValue peer = fn.As<lua::LuaFunction>().Call<lua::LuaValue>(static_cast<UiObject*>(&obj), url);
    if (peer.Type() == LUA_TTABLE) obj.scriptPeer = std::make_shared<lua::LuaTable>(peer.As<lua::LuaTable>());
  } catch (const lua::Error& e) {
    Log::Error("SetExtension {0}: {1}", url, e.what());
    ScriptErrors::Report(url + ": " + e.what());
  }
}

template <class Base>
UiFactory::Creator CreatorOf(lua::LuaTable table, std::string url) {
  return [table = std::move(table), url = std::move(url)]() -> std::unique_ptr<UiComponent> {
    auto obj = std::make_unique<Base>();
    obj->afterConstructed = [table, url](UiComponent& c) { Extend(table, url, c); };
    return obj;
  };
}

}  // namespace

void FUIUtils::SetExtension(const std::string& url, const std::string& baseType, lua::LuaTable table) {
  UiFactory::Creator c;
  if (baseType == "UiComponent") c = CreatorOf<UiComponent>(table, url);
  else if (baseType == "UiLabel") c = CreatorOf<UiLabel>(table, url);
  else if (baseType == "UiButton") c = CreatorOf<UiButton>(table, url);
  else if (baseType == "UiProgressBar") c = CreatorOf<UiProgressBar>(table, url);
  else if (baseType == "UiWindow") c = CreatorOf<UiWindow>(table, url);
  else throw std::invalid_argument("SetExtension: unknown component type '" + baseType + "'");
  UiFactory::SetPackageItemExtension(url, std::move(c));
}

void FUIUtils::ReplaceFont(const std::string& oldname, const std::string& newname) {
  // The new font is loaded before the old registration goes: a font that cannot be loaded
  // leaves text under oldname drawing as before.
  auto bytes = BuiltinResources::LoadFont(newname);
  if (!bytes) throw std::runtime_error("ReplaceFont: font '" + newname + "' is not among the built-in resources");
  auto font = UiFont::FromBytes(newname, std::move(*bytes));
  if (!font) throw std::runtime_error("ReplaceFont: '" + newname + "' is not a TrueType font");
  FontManager::UnregisterFont(oldname);
  FontManager::RegisterFont(std::move(font), oldname);
}

void FUIUtils::StartLogConsole() {
  std::lock_guard lock(mutex_);
  if (hook_) return;
  hook_ = EngineLog::AddHook([](const std::string& condition, const std::string&, LogType) {
    std::lock_guard l(mutex_);
    linkList.push_front(condition);
    while (linkList.size() > size_t(std::max(logMaxCount, 0))) linkList.pop_back();
  });
}

void FUIUtils::StopLogConsole() {
  int id = 0;
  {
    std::lock_guard lock(mutex_);
    id = hook_;
    hook_ = 0;
    linkList.clear();
  }
  if (id) EngineLog::RemoveHook(id);
}

std::vector<std::string> FUIUtils::GetConsole() {
  std::lock_guard lock(mutex_);
  return {linkList.begin(), linkList.end()};
}

void FUIUtils::QuitGame() {
  EngineLog::Write(LogType::Log, "退出游戏");
  Application::Quit();
}

}  // namespace shell
