#include "platform/scene/Application.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Application) {
  lua::Class<Application>("Application", "Process-level facts and requests")
      .Static("Quit", [](std::optional<int> code) { Application::Quit(code.value_or(0)); },
              "(exitCode) Ends the frame loop after this frame with the exit status (0 by default)")
      .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath().string(); },
                      "The writable document area")
      .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath().string(); },
                      "The read-only in-app area")
      .StaticProperty("isFocused", &Application::isFocused)
      .StaticProperty("isDebugBuild", &Application::isDebugBuild)
      .StaticProperty("isEditor", &Application::isEditor)
      .StaticProperty("version", &Application::version, "The shell's version text");
}

}  // namespace shell
