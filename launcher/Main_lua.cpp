#include "launcher/Main.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Main) {
  lua::Class<Main>("Main", "The launcher's entry component")
      .Base<Component>()
      .StaticProperty("Instance", [] { return Main::Instance.Get(); }, &Main::SetInstance,
                      "The live launcher component, or nil; the host of the update's tasks")
      .Field("isRestart", &Main::isRestart, "Set while a restart runs")
      .Field("sArea", &Main::sArea, "The safe area as last measured")
      .Method("InitMain", &Main::InitMain, "Runs the start-up task again")
      .Method("StartCheckUpdate", &Main::StartCheckUpdate, "SDK and crash-reporter set-up, then the update check")
      .Method("GotoGame", &Main::GotoGame, "Hands over to the game (one game root however often called)")
      .Method("FinishHotUpdate", &Main::FinishHotUpdate, "Reloads the resource state and hands over")
      .Method("Restart", &Main::Restart, "The soft restart, on a later frame (never inside the calling function)")
      // The tear-down recreates the environment the calling script runs in: from a script it
      // runs on a later frame, as Restart does.
      .Method("executeRestart", &Main::Restart, "The soft restart's tear-down, on a later frame when a script asks")
      .Static("Restarted", &Main::Restarted, "True from the first restart on");
}

}  // namespace shell
