#include "platform/lua/Lua.h"
#include "platform/ui/CanvasText.h"

namespace shell {

LUMORA_LUA_BINDING(CanvasText) {
  lua::Class<CanvasText>("CanvasText", "A text element of a canvas")
      .Field("text", &CanvasText::text)
      .Property("font", &CanvasText::font, &CanvasText::SetFont, "A font name (a built-in font when not registered)")
      .Field("fontSize", &CanvasText::fontSize)
      .Field("color", &CanvasText::color)
      .Field("pivot", &CanvasText::pivot, "Fraction of the rectangle the position names")
      .Field("anchorMin", &CanvasText::anchorMin, "Fractions of the canvas, origin bottom left")
      .Field("anchorMax", &CanvasText::anchorMax)
      .Field("sizeDelta", &CanvasText::sizeDelta, "Size added to the anchors' span")
      .Method(
          "GetRect", [](const CanvasText& t, Vector2 canvasSize) { return t.RectOn(canvasSize); },
          "(canvasSize) The rectangle on a canvas of that size");
}

}  // namespace shell
