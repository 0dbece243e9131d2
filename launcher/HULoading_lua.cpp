#include "engine/TaskHosts.h"
#include "launcher/HULoading.h"
#include "launcher/LoadingTip.h"
#include "platform/lua/Lua.h"
#include "platform/scene/Component.h"

namespace shell {
namespace {

// The script form of AlertRetryEnumerator: `repeat` runs once "Retry" is pressed. The wait
// runs as a task of the launcher (or, once the game runs, of the game root).
void AlertRetryFromScript(const std::string& tips, std::function<void()> repeat) {
  Component* host = TaskHosts::Launcher() ? TaskHosts::Launcher() : TaskHosts::GameRoot();
  if (!host) throw std::runtime_error("AlertRetryEnumerator: no task host (launcher or game root)");
  host->StartTask(HULoading::AlertRetryEnumerator(tips, [repeat]() -> Task {
    if (repeat) repeat();
    co_return;
  }));
}

}  // namespace

LUMORA_LUA_BINDING(HULoading) {
  lua::Class<HULoading>("HULoading", "The launcher's loading screen and its dialogs")
      .StaticProperty("ins", [] { return HULoading::ins; })
      .StaticProperty("packageAdded", [] { return HULoading::packageAdded; },
                      [](bool v) { HULoading::packageAdded = v; })
      .Static("Open", &HULoading::Open, "Opens the screen (once)")
      .Static("Close", &HULoading::Close, "Closes and disposes the screen")
      .Static("SetLoadingTipUp", &HULoading::SetLoadingTipUp, "(text) Upper line")
      .Static("SetLoadingTip", &HULoading::SetLoadingTip, "(key) Lower line: the tip of key")
      .Static("setProgress", &HULoading::setProgress, "(fraction) Progress bar at fraction x 100")
      .Static("SetLoadingPercent", &HULoading::SetLoadingPercent, "(fraction, finishedSize, totalSize) Download progress")
      .Static("SetFileCheckPercent", &HULoading::SetFileCheckPercent, "(done, total)")
      .Static("SetTransferPercent", &HULoading::SetTransferPercent, "(done, total)")
      .Static("formatPercent", &HULoading::formatPercent, "(fraction) \"45%\" for 0.456")
      .Static("formatSize", &HULoading::formatSize, "(download, total) \"1.50M/20.00M\"")
      .Static("reportProgress", [](const lua::LuaTable& reported, double fraction) {
        HULoading::reportProgress([&reported](int32_t d) { return reported.Get(d).Type() != LUA_TNIL; },
                                  [&reported](int32_t d) { reported.Set(d, true); }, fraction);
      }, "(reported, fraction) Reports the fraction's decile once, marking it in the table reported")
      .Static("AlertRetry", &HULoading::AlertRetry, "(tips, callback) Retry dialog; Retry calls callback")
      .Static("AlertRetryEnumerator", &AlertRetryFromScript, "(tips, onRetry) Retry dialog; onRetry runs after Retry")
      .Static("AlertUpdateApp", &HULoading::AlertUpdateApp, "Update-app dialog")
      .Static("AlertLoginFailed", &HULoading::AlertLoginFailed, "(errCode) Login-failed dialog")
      .Static("LoadBg", &HULoading::LoadBg, "Shows tex/loading as the background")
      .Static("RetainRes", &HULoading::RetainRes, "Takes one more reference on tex/loading")
      .Static("ClosePlay", &HULoading::ClosePlay, "Plays the closing transition, if any");

  lua::Class<LoadingTip>("LoadingTip", "Localized tips of the loading screen")
      .Static("GetTip", &LoadingTip::GetTip, "(id) The tip in the player's language; id when missing")
      .Static("Reset", &LoadingTip::Reset, "Does nothing")
      .StaticProperty("languages", [] { return LoadingTip::languages(); })
      .StaticProperty("tips", [] { return LoadingTip::tips; });
}

}  // namespace shell
