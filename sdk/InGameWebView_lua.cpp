// Script view of the in-game web view (Lumora.InGameWebView).
#include "platform/lua/Lua.h"
#include "sdk/InGameWebView.h"

namespace shell {

using Lumora::InGameWebView;

LUMORA_LUA_BINDING(InGameWebView) {
  using T = InGameWebView;
  lua::Class<T>("InGameWebView", "Shows a web page over the game: a remote address or a page of the in-app area")
      .Namespace("Lumora")
      .StaticProperty(
          "Instance", [] { return T::Instance(); }, "The component that started last")
      .Field("Url", &T::Url, "Address, or in-app path of a local page ending in .html")
      .Method("SetUrl", &T::SetUrl, "(url) Stores Url")
      .Method("OpenUrl", &T::OpenUrl, "(isFullScreen) Shows the web view and starts loading Url")
      .Method("GoBack", &T::GoBack)
      .Method("GoForward", &T::GoForward)
      .Method("Reload", &T::Reload)
      .Method("Close", &T::Close, "Hides the web view; it stays for the next page");
}

}  // namespace shell
