#pragma once
// A text element of a canvas (Canvas): a rectangle placed against the canvas by anchors
// (fractions of the canvas, origin bottom left), a pivot (fraction of the rectangle), the
// size added to the anchors' span and the transform's local position as the offset of the
// pivot; the text is laid out in it with a font by name. A font not registered with the
// font manager is looked up once among the engine's built-in resources (and registered);
// without it the default font draws. Main thread only.
#include <memory>
#include <string>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace shell {

class UiTextField;
struct UiPicture;

class CanvasText : public Component {
 public:
  CanvasText();
  ~CanvasText() override;

  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vector2 sizeDelta{100, 100};
  std::string text;
  int fontSize = 14;
  Color color;  // white

  const std::string& font() const { return font_; }
  void SetFont(std::string name);

  // The element's rectangle on a canvas of `canvasSize` pixels (origin bottom left).
  Rect RectOn(Vector2 canvasSize) const;
  // Draws the text into a picture as large as the canvas (rows top first).
  void Draw(UiPicture& picture);

 private:
  std::string font_;
  bool fontResolved_ = false;
  std::unique_ptr<UiTextField> field_;
};

}  // namespace shell
