#include "platform/lua/Lua.h"
#include "ui/FUIUtils.h"

namespace shell {

LUMORA_LUA_BINDING(FUIUtils) {
  lua::Class<FUIUtils>("FUIUtils", "UI helpers: extensions, fonts, log console, quitting")
      .Static("SetExtension", &FUIUtils::SetExtension,
              "(url, baseType, table) Items of url are made as baseType; table.Extend(obj, url) gives the peer table")
      .Static("ReplaceFont", &FUIUtils::ReplaceFont, "(oldname, newname) Built-in font newname, under the alias oldname")
      .Static("StartLogConsole", &FUIUtils::StartLogConsole, "Collects engine log lines, newest first")
      .Static("GetConsole", &FUIUtils::GetConsole, "The collected lines, newest first")
      .StaticProperty("linkList", &FUIUtils::GetConsole)
      .StaticProperty("logMaxCount", [] { return FUIUtils::logMaxCount; })
      .Static("QuitGame", &FUIUtils::QuitGame, "Logs and quits the application");
}

}  // namespace shell
