#include "platform/lua/Lua.h"
#include "platform/ui/Canvas.h"

namespace shell {

LUMORA_LUA_BINDING(Canvas) {
  lua::Enum<RenderMode>("RenderMode", "Where a canvas is drawn")
      .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay, "Over the UI picture, in screen pixels")
      .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
      .Value("WorldSpace", RenderMode::WorldSpace);
  lua::Class<Canvas>("Canvas", "A layer of canvas elements drawn in the UI picture")
      .Field("renderMode", &Canvas::renderMode)
      .Field("sortingOrder", &Canvas::sortingOrder, "Overlay canvases draw by increasing order");
}

}  // namespace shell
