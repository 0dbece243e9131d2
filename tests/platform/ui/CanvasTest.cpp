// Canvases and their text elements: placement by anchors, pivot, size and offset, and
// drawing over the UI picture.
#include <gtest/gtest.h>

#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasText.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/UiRoot.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

TEST(CanvasTextTest, RectangleFromAnchorsPivotSizeAndOffset) {
  test::VirtualEngine ve;
  struct Case {
    Vector2 anchorMin, anchorMax, pivot, size;
    Vector3 offset;
    Rect expected;  // on a 1000 x 500 canvas, origin bottom left
  };
  const Case cases[] = {
      {{0, 1}, {0, 1}, {0, 1}, {300, 100}, {}, {0, 400, 300, 100}},                    // top left corner
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {}, {450, 225, 100, 50}},  // centred
      {{1, 0}, {1, 0}, {1, 0}, {100, 50}, {-10, 20, 0}, {890, 20, 100, 50}},           // bottom right, moved
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -40}, {}, {10, 20, 980, 460}},              // stretched with a margin
  };
  SceneObject* o = SceneObject::Create("t");
  auto* t = o->AddComponent<CanvasText>();
  for (const Case& c : cases) {
    t->anchorMin = c.anchorMin;
    t->anchorMax = c.anchorMax;
    t->pivot = c.pivot;
    t->sizeDelta = c.size;
    o->transform()->SetLocalPosition(c.offset);
    Rect r = t->RectOn({1000, 500});
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.width, c.expected.width);
    EXPECT_FLOAT_EQ(r.height, c.expected.height);
  }
}

// Pixels of the picture that are not the background, as a bounding box (x0, y0, x1, y1).
std::array<int, 4> Inked(const UiPicture& p) {
  std::array<int, 4> box{p.width, p.height, -1, -1};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.Pixel(x, y) != 0x000000ff)
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box;
}

TEST(CanvasTextTest, OverlayCanvasesDrawOverTheUiPicture) {
  EngineConfig config;
  config.screenWidth = 400;
  config.screenHeight = 300;
  test::VirtualEngine ve{0.05, config};
  UiRoot& root = UiRoot::Instance();
  SceneObject* canvasObject = SceneObject::Create("canvas");
  auto* canvas = canvasObject->AddComponent<Canvas>();
  SceneObject* child = SceneObject::Create("label");
  child->SetParent(canvasObject, false);
  auto* text = child->AddComponent<CanvasText>();
  text->anchorMin = text->anchorMax = text->pivot = {0, 1};
  text->sizeDelta = {120, 40};
  text->text = "FPS: 35";
  text->SetFont("no-such-font.ttf");  // the default font draws

  auto box = Inked(UiRenderer::Render(root));
  EXPECT_GE(box[0], 0);
  EXPECT_LT(box[2], 120) << "inside the element's rectangle, from the top left";
  EXPECT_LT(box[3], 40);
  EXPECT_GE(box[2], 20) << "some text was drawn";
  // Inactive, disabled or of another render mode: not drawn.
  child->SetActive(false);
  EXPECT_EQ(Inked(UiRenderer::Render(root))[2], -1);
  child->SetActive(true);
  canvas->renderMode = RenderMode::WorldSpace;
  EXPECT_EQ(Inked(UiRenderer::Render(root))[2], -1);
  canvas->renderMode = RenderMode::ScreenSpaceOverlay;
  canvas->SetEnabled(false);
  EXPECT_EQ(Inked(UiRenderer::Render(root))[2], -1);
  UiRoot::DisposeInstance();
}

}  // namespace
}  // namespace shell
