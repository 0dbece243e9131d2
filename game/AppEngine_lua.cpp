#include "game/AppEngine.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(AppEngine) {
  lua::Class<AppEngine>("AppEngine", "The module host")
      .NotAddable()
      .StaticProperty("IsDebugBuild", [] { return AppEngine::IsDebugBuild; }, "The engine's debug-build flag")
      .StaticProperty("IsRootUser", [] { return AppEngine::IsRootUser; }, "The document area took a probe file")
      .StaticProperty("EngineInstance", [] { return AppEngine::EngineInstance; }, "The last host made, or nil")
      .Property("IsInited", [](const AppEngine& e) { return e.IsInited; }, "Start-up has finished");
}

}  // namespace shell
