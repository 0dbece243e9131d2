// The UI framework as the loading screen and the game's windows use it: packages, the
// tree, controllers, transitions, text layout with real font metrics, and drawing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/assets/Texture.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiController.h"
#include "platform/ui/UiDragDropManager.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/UiRoot.h"
#include "platform/ui/UiTextView.h"
#include "platform/ui/UiTransition.h"
#include "platform/ui/UiTweenManager.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

using ::testing::HasSubstr;

std::vector<uint8_t> Png(int w, int h, Color32 c) {
  Texture2D t(w, h);
  t.Fill(c);
  return t.EncodeToPNG();
}

// A package with a picture, a progress bar, a button and a screen using them.
const char* kPackage = R"({
  "id": "pk01", "name": "Test",
  "items": [
    {"id": "img1", "name": "red", "type": "image", "file": "red.png"},
    {"id": "bar1", "name": "bar", "type": "component", "extension": "progressBar", "width": 100, "height": 10,
     "children": [{"type": "image", "name": "bar", "src": "img1", "x": 0, "y": 0, "width": 100, "height": 10}]},
    {"id": "btn1", "name": "btn", "type": "component", "extension": "button", "width": 80, "height": 30,
     "controllers": [{"name": "button", "pages": ["up", "down"]}],
     "children": [{"type": "graph", "name": "face", "width": 80, "height": 30, "color": "#0000ffff"},
                  {"type": "text", "name": "title", "width": 80, "height": 30, "autoSize": "none", "text": "Go"}]},
    {"id": "scr1", "name": "Screen", "type": "component", "width": 200, "height": 100,
     "controllers": [{"name": "c1", "pages": ["a", "b"]}],
     "transitions": [{"name": "fade", "tracks": [{"target": "label", "property": "alpha", "from": 1, "to": 0, "duration": 1}]}],
     "children": [
       {"type": "component", "name": "progress", "src": "bar1", "x": 10, "y": 10},
       {"type": "component", "name": "ok", "src": "btn1", "x": 10, "y": 50},
       {"type": "text", "name": "label", "x": 100, "y": 50, "width": 90, "height": 40, "text": "hi",
        "gear": {"controller": "c1", "pages": [1]}}
     ]}
  ]})";

class UiFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_["red.png"] = Png(4, 4, {255, 0, 0, 255});
    pkg_ = UiPackage::AddPackage(kPackage, [this](const std::string& f) -> std::optional<std::vector<uint8_t>> {
      auto it = files_.find(f);
      if (it == files_.end()) return std::nullopt;
      return it->second;
    });
    UiRoot::Instance().SetScreenSize(400, 200);
    UiRoot::Instance().SetContentScaleFactor(200, 100);
  }
  void TearDown() override {
    UiRoot::DisposeInstance();
    UiPackage::RemoveAllPackages();
    UiFactory::Clear();
    EXPECT_EQ(UiObject::LooseCount(), 0u);
  }
  UiComponent* Screen() { return dynamic_cast<UiComponent*>(UiPackage::CreateObject("Test", "Screen")); }
  std::map<std::string, std::vector<uint8_t>> files_;
  UiPackage* pkg_ = nullptr;
};

TEST_F(UiFrameworkTest, ItemsByUrlAndNameAndChildrenByIndexAndName) {
  EXPECT_EQ(UiPackage::GetItemURL("Test", "Screen"), "ui://pk01scr1");
  auto [p, item] = UiPackage::GetItemByURL("ui://pk01btn1");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->name, "btn");
  EXPECT_FALSE(UiPackage::GetItemByURL("ui://pk01nope").second);
  EXPECT_FALSE(UiPackage::GetItemByURL("http://pk01btn1").second);

  UiComponent* s = Screen();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->numChildren(), 3u);
  EXPECT_NE(dynamic_cast<UiProgressBar*>(s->GetChildAt(0)), nullptr);
  auto* ok = dynamic_cast<UiButton*>(s->GetChild("ok"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->title(), "Go");
  EXPECT_EQ(ok->resourceURL(), "ui://pk01btn1");
  EXPECT_EQ(s->GetChild("missing"), nullptr);
  s->Dispose();
}

TEST_F(UiFrameworkTest, BadDescriptionsNameTheirProblem) {
  struct Case {
    const char* desc;
    const char* message;
  } cases[] = {
      {"[1]", "must be a JSON object"},
      {"{\"id\": \"a\"}", "needs \"id\" and \"name\""},
      {"{\"id\": \"a\", \"name\": \"n\", \"items\": [{\"id\": \"x\", \"name\": \"x\", \"type\": \"movie\"}]}", "unknown item type"},
      {"{\"id\": \"a\", \"name\": \"n\", \"items\": [{\"id\": \"x\", \"name\": \"x\", \"type\": \"image\"}]}", "needs \"file\""},
      {"{\"id\": \"a\", \"name\": \"n\", \"items\": [{\"id\": \"x\", \"name\": \"x\", \"type\": \"image\", \"file\": \"f\"},"
       "{\"id\": \"x\", \"name\": \"y\", \"type\": \"image\", \"file\": \"f\"}]}", "appears twice"},
      {"{\"id\": \"a\", \"name\": \"n\", \"items\": [{\"id\": 5, \"name\": \"x\"}]}", "must be a string"},
      {"{not json", "not valid JSON"},
  };
  for (auto& c : cases) {
    try {
      UiPackage::AddPackage(c.desc, nullptr);
      ADD_FAILURE() << "accepted: " << c.desc;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.desc;
    }
  }
  EXPECT_TRUE(UiPackage::GetByName("Test"));  // the good package stays
}

// A child refused halfway through its description leaves no object behind: the half-built
// child is disposed with the component.
TEST_F(UiFrameworkTest, ChildrenWithBadValuesLeaveNoLooseObjects) {
  const char* children[] = {
      R"({"type": "image", "name": "i", "src": "img1", "color": "#000!0ffff"})",
      R"({"type": "graph", "name": "g", "color": "red"})",
      R"({"type": "loader", "name": "l", "fill": "stretch"})",
      R"({"type": "text", "name": "t", "size": -3})",
      R"({"type": "richtext", "name": "r", "align": "justify"})",
      R"({"type": "input", "name": "n", "autoSize": "grow"})",
  };
  for (const char* child : children) {
    UiPackage::AddPackage(std::string(R"({"id": "bd", "name": "Bad", "items": [
      {"id": "img1", "name": "red", "type": "image", "file": "red.png"},
      {"id": "c", "name": "C", "type": "component", "children": [)") + child + "]}]}",
                          nullptr);
    EXPECT_THROW(UiPackage::CreateObject("Bad", "C"), std::runtime_error) << child;
    EXPECT_EQ(UiObject::LooseCount(), 0u) << child;
  }
}

// Components that each hold two of the next one: 40 items would build 2^40 objects. A
// component builds at most kMaxObjects objects.
TEST_F(UiFrameworkTest, ComponentsThatMultiplyAreRefusedByTheirObjectCount) {
  std::string items;
  for (int i = 0; i < 40; ++i)
    items += "{\"id\": \"c" + std::to_string(i) + "\", \"name\": \"C" + std::to_string(i) +
             "\", \"type\": \"component\", \"children\": [{\"type\": \"component\", \"name\": \"a\", \"src\": \"c" +
             std::to_string(i + 1) + "\"}, {\"type\": \"component\", \"name\": \"b\", \"src\": \"c" +
             std::to_string(i + 1) + "\"}]},";
  items += R"({"id": "c40", "name": "C40", "type": "component"})";
  UiPackage::AddPackage(R"({"id": "mu", "name": "Many", "items": [)" + items + "]}", nullptr);
  try {
    UiPackage::CreateObject("Many", "C0");
    ADD_FAILURE() << "built 2^40 objects";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("more than 65536 objects"));
  }
  EXPECT_EQ(UiObject::LooseCount(), 0u);
  UiObject* fine = UiPackage::CreateObject("Many", "C25");  // 2^15 components
  ASSERT_TRUE(fine);
  fine->Dispose();
}

TEST_F(UiFrameworkTest, ComponentContainingItselfIsRefusedNotRecursedForever) {
  UiPackage::AddPackage(R"({"id": "lp", "name": "Loop", "items": [
    {"id": "a", "name": "A", "type": "component", "children": [{"type": "component", "name": "me", "src": "a"}]}]})",
                        nullptr);
  try {
    UiPackage::CreateObject("Loop", "A");
    ADD_FAILURE() << "built a component that contains itself";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("deeper than 64"));
  }
  EXPECT_EQ(UiObject::LooseCount(), 0u);  // the half-built tree is gone
}

TEST_F(UiFrameworkTest, TreeOwnershipAndHandles) {
  UiComponent* s = Screen();
  Ref<UiObject> label(s->GetChild("label"));
  UiRoot& root = UiRoot::Instance();
  root.AddChild(s);
  EXPECT_EQ(UiObject::LooseCount(), 0u);
  EXPECT_THROW(s->AddChild(&root), std::invalid_argument);
  EXPECT_THROW(dynamic_cast<UiComponent*>(s->GetChildAt(0))->AddChild(s), std::invalid_argument);
  // Moving a child between parents keeps it alive; removing without dispose makes it loose.
  UiObject* l = label.Get();
  root.AddChild(l);
  EXPECT_EQ(l->parent(), &root);
  EXPECT_TRUE(root.RemoveChild(l));
  EXPECT_EQ(UiObject::LooseCount(), 1u);
  l->Dispose();
  EXPECT_FALSE(label);
  Ref<UiComponent> screen(s);
  s->Dispose();
  EXPECT_FALSE(screen);
  EXPECT_EQ(root.numChildren(), 0u);
}

TEST_F(UiFrameworkTest, ControllersDriveGearsAndTransitionsRunOnRootTime) {
  UiComponent* s = Screen();
  UiRoot::Instance().AddChild(s);
  UiObject* label = s->GetChild("label");
  UiController* c1 = s->GetController("c1");
  EXPECT_FALSE(label->visible());  // shown on page 1 only
  c1->SetSelectedPage("b");
  EXPECT_TRUE(label->visible());
  EXPECT_EQ(c1->selectedIndex(), 1);
  EXPECT_THROW(c1->SetSelectedIndex(2), std::out_of_range);
  EXPECT_THROW(c1->SetSelectedPage("zz"), std::invalid_argument);

  int done = 0;
  UiTransition* fade = s->GetTransition("fade");
  fade->Play([&] { ++done; });
  UiRoot::Instance().Advance(0.5f);
  EXPECT_NEAR(label->alpha(), 0.5f, 1e-4);
  EXPECT_EQ(done, 0);
  UiRoot::Instance().Advance(0.6f);
  EXPECT_FLOAT_EQ(label->alpha(), 0);
  EXPECT_EQ(done, 1);
  fade->Play([&] { done += 10; });
  fade->Play([&] { done += 100; });  // restarting drops the first callback
  fade->Stop(true);
  EXPECT_EQ(done, 101);
}

// The root steps on the engine's frames, and so does the root made after a restart.
TEST_F(UiFrameworkTest, TransitionsPlayOnEngineFramesAcrossARestart) {
  test::VirtualEngine ve(0.25);
  UiRoot::Instance().AttachTo(ve.engine());
  for (int round = 0; round < 2; ++round) {
    UiComponent* s = Screen();
    UiRoot::Instance().AddChild(s);
    s->GetTransition("fade")->Play();
    ve.Step(2);
    EXPECT_NEAR(s->GetChild("label")->alpha(), 0.5f, 1e-4) << "round " << round;
    UiRoot::DisposeInstance();  // as the restart tears the UI stage down
  }
  UiRoot::DetachEngine();
  UiComponent* s = Screen();
  UiRoot::Instance().AddChild(s);
  s->GetTransition("fade")->Play();
  ve.Step(2);
  EXPECT_FLOAT_EQ(s->GetChild("label")->alpha(), 1);
}

TEST_F(UiFrameworkTest, ClicksReachButtonsThroughTheRoot) {
  UiComponent* s = Screen();
  UiRoot::Instance().AddChild(s);
  auto* ok = dynamic_cast<UiButton*>(s->GetChild("ok"));
  int clicks = 0;
  ok->onClick.Add([&](UiObject*) { ++clicks; });
  EXPECT_EQ(UiRoot::Instance().Click(20, 60), ok->GetChild("title"));  // root coordinates
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(UiRoot::Instance().Click(5, 5), nullptr);  // nothing there
  ok->SetEnabled(false);
  EXPECT_TRUE(UiRoot::Instance().ClickObject(ok));
  EXPECT_EQ(clicks, 1);
  ok->SetEnabled(true);
  ok->SetVisible(false);
  EXPECT_FALSE(UiRoot::Instance().ClickObject(ok));
  // A handler that disposes the screen it was clicked through is safe.
  ok->SetVisible(true);
  ok->onClick.Add([s](UiObject*) { s->Dispose(); });
  UiRoot::Instance().Click(20, 60);
  EXPECT_EQ(UiRoot::Instance().numChildren(), 0u);
}

// Text is measured with the font's own advances, so layout follows the real glyph widths.
TEST(UiTextLayoutTest, AutoSizeModes) {
  auto font = FontManager::DefaultFont();
  ASSERT_TRUE(font) << "DejaVu Sans (fonts-dejavu-core) is needed";
  UiTextField wide, narrow;
  wide.SetText("WWWW");
  narrow.SetText("iiii");
  EXPECT_GT(wide.width(), 2 * narrow.width());  // Both: the field takes the text's size
  EXPECT_NEAR(wide.height(), font->LineHeight(24), 1);

  const std::string text = "the quick brown fox jumps over the lazy dog";
  UiTextField h;
  h.SetSize(120, 10);
  h.SetAutoSize(UiAutoSize::Height);
  h.SetText(text);
  EXPECT_GT(h.lines().size(), 2u);
  EXPECT_FLOAT_EQ(h.height(), std::ceil(h.textHeight()));
  for (auto& line : h.lines()) EXPECT_LE(line.width, 120.01f);

  UiTextField s;
  s.SetAutoSize(UiAutoSize::Shrink);
  s.SetSize(120, 40);
  s.SetText(text);
  EXPECT_LT(s.shrinkScale(), 1.f);
  const auto& last = s.lines().back();
  EXPECT_LE(last.y + last.height, 40.5f);

  UiTextField e;
  e.SetAutoSize(UiAutoSize::Ellipsis);
  e.SetSingleLine(true);
  e.SetSize(100, 40);
  e.SetText(text);
  ASSERT_EQ(e.lines().size(), 1u);
  EXPECT_EQ(e.lines()[0].glyphs.back().codepoint, 0x2026u);
  EXPECT_LE(e.lines()[0].width, 100.01f);

  // Fitting: height mode when the text fits, shrink when it is taller than the field was.
  UiTextField fit;
  fit.SetAutoSize(UiAutoSize::None);
  fit.SetSize(300, 60);
  fit.SetText("short");
  SetFitMaxHeight(fit);
  EXPECT_EQ(fit.autoSize(), UiAutoSize::Height);
  UiTextField tall;
  tall.SetAutoSize(UiAutoSize::None);
  tall.SetSize(120, 40);
  tall.SetText(text);
  SetFitMaxHeight(tall);
  EXPECT_EQ(tall.autoSize(), UiAutoSize::Shrink);
  EXPECT_FLOAT_EQ(tall.height(), 40);
  EXPECT_THROW(SetFitMaxHeight(tall, 7), std::invalid_argument);
}

TEST(UiTextLayoutTest, CharactersTheFontLacksComeFromTheFallbackFont) {
  auto dejavu = FontManager::DefaultFont();
  ASSERT_TRUE(dejavu);
  ASSERT_FALSE(dejavu->HasGlyph(0x4f60));  // 你
  UiTextField t;
  t.SetText("a你好");
  const auto& glyphs = t.lines().at(0).glyphs;
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].face, dejavu);
  ASSERT_TRUE(glyphs[1].face) << "fonts-droid-fallback is needed";
  EXPECT_NE(glyphs[1].face, dejavu);
  EXPECT_TRUE(glyphs[1].face->HasGlyph(0x4f60));
  EXPECT_GT(glyphs[1].advance, glyphs[0].advance);  // a CJK character is wider than "a"
  // And it is drawn: ink inside the character's box.
  UiRoot::Instance().SetScreenSize(200, 60);
  UiRoot::Instance().SetContentScaleFactor(200, 60);
  auto* field = UiObject::Create<UiTextField>();
  field->SetTextFormat(UiTextFormat{"", 40, 0xffffffff});
  field->SetText("你");
  UiRoot::Instance().AddChild(field);
  UiPicture pic = UiRenderer::Render(UiRoot::Instance());
  int ink = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 45; ++x) ink += (pic.Pixel(x, y) >> 24) > 128;
  EXPECT_GT(ink, 100);
  UiRoot::DisposeInstance();
}

TEST(UiTextLayoutTest, MarkupAndInput) {
  UiMarkupParser p;
  auto spans = p.Parse("a[color=#ff0000]b[b]c[/b][/color][x]d[/u]");
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[1].text, "b");
  EXPECT_EQ(*spans[1].color, 0xff0000ffu);
  EXPECT_TRUE(spans[2].bold);
  EXPECT_EQ(spans[3].text, "[x]d[/u]");  // unknown and unbalanced tags stay text
  EXPECT_EQ(p.Strip("[size=30]big[/size] [img]ui://x[/img]!"), "big !");
  // A megabyte of brackets and unclosed pictures parses in one pass and keeps every byte.
  std::string brackets(1 << 20, '[');
  brackets += "]";
  EXPECT_EQ(p.Strip(brackets).size(), brackets.size());
  std::string pictures;
  while (pictures.size() < (1u << 20)) pictures += "[img]ui://x";
  EXPECT_EQ(p.Strip(pictures), pictures);
  // Deep nesting of tags is a stack, not recursion.
  std::string nested;
  for (int i = 0; i < 500; ++i) nested += "[b]";
  nested += "deep";
  for (int i = 0; i < 500; ++i) nested += "[/b]";
  auto deep = p.Parse(nested);
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_TRUE(deep[0].bold);

  UiTextInput in;
  in.SetText("héllo");
  in.SetSelection(1, 1);
  in.ReplaceSelection("e\xF0\x9F\x98\x80");  // characters, not bytes
  EXPECT_EQ(in.text(), "he\xF0\x9F\x98\x80llo");
  EXPECT_EQ(in.selectionStart(), 3);
  in.OnKey("Backspace");
  EXPECT_EQ(in.text(), "hello");
  in.maxLength = 6;
  in.SetSelection(-1, 0);
  in.ReplaceSelection("XYZ");
  EXPECT_EQ(in.text(), "helloX");
}

TEST_F(UiFrameworkTest, RenderingShowsTheBarsFilledWidth) {
  UiComponent* s = Screen();
  UiRoot::Instance().AddChild(s);
  auto* bar = dynamic_cast<UiProgressBar*>(s->GetChildAt(0));
  bar->SetValue(30);
  UiPicture pic = UiRenderer::Render(UiRoot::Instance());
  ASSERT_EQ(pic.width, 400);  // design 200x100 at scale 2
  // The bar starts at design (10,10): red over 30 design units (60 px), background after.
  EXPECT_EQ(pic.Pixel(22, 25), 0xff0000ffu);
  EXPECT_EQ(pic.Pixel(76, 25), 0xff0000ffu);
  EXPECT_EQ(pic.Pixel(84, 25), 0x000000ffu);
  // The button face is blue; its title is drawn in black over it.
  EXPECT_EQ(pic.Pixel(22, 102), 0x0000ffffu);
  // Half-transparent objects blend.
  s->GetChild("ok")->SetAlpha(0.5f);
  pic = UiRenderer::Render(UiRoot::Instance());
  EXPECT_NEAR(int(pic.Pixel(22, 102) >> 8 & 0xff), 128, 2);
  // A clipping component hides what lies outside it.
  s->clipChildren = true;
  s->SetSize(40, 100);
  pic = UiRenderer::Render(UiRoot::Instance());
  EXPECT_EQ(pic.Pixel(22, 25), 0xff0000ffu);
  EXPECT_EQ(pic.Pixel(82, 25), 0x000000ffu);
}

TEST_F(UiFrameworkTest, TextViewListsViewsAndNumbersTheTopButtons) {
  UiComponent* s = Screen();
  UiRoot::Instance().AddChild(s);
  dynamic_cast<UiProgressBar*>(s->GetChildAt(0))->SetValue(50);
  UiTextPicture pic = UiTextView::Describe(UiRoot::Instance(), 10);
  EXPECT_EQ(pic.Text(), "[\u2588\u2588\u2588\u2588\u2588\u2591\u2591\u2591\u2591\u2591] 50%\n[1] Go\n");
  ASSERT_EQ(pic.buttons.size(), 1u);
  UiComponent* dialog = Screen();
  UiRoot::Instance().AddChild(dialog);
  pic = UiTextView::Describe(UiRoot::Instance(), 10);
  ASSERT_EQ(pic.buttons.size(), 1u);
  EXPECT_EQ(pic.buttons[0].Get(), dialog->GetChild("ok"));  // keys go to the topmost view
  EXPECT_THAT(pic.Text(), HasSubstr("[ ] Go"));
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// What a soft restart asks of the UI: the tween manager over every playing transition (loose
// ones included), the stage's restart flag and the drag-and-drop manager.
TEST_F(UiFrameworkTest, TweenManagerStageRestartFlagAndDragAndDrop) {
  UiRoot& root = UiRoot::Instance();
  UiComponent* shown = Screen();
  root.AddChild(shown);
  UiComponent* loose = Screen();
  int completed = 0;
  shown->GetTransition("fade")->Play([&] { ++completed; });
  loose->GetTransition("fade")->Play([&] { ++completed; });
  EXPECT_EQ(UiTweenManager::Count(), 2u);
  UiTweenManager::Update(0.25f);
  EXPECT_NEAR(loose->GetChild("label")->alpha(), 0.75f, 1e-4) << "a loose object's transition moves too";
  EXPECT_NEAR(shown->GetChild("label")->alpha(), 0.75f, 1e-4);
  // While the stage restarts it takes no input and plays nothing.
  auto* ok = dynamic_cast<UiButton*>(shown->GetChild("ok"));
  int clicks = 0, keys = 0;
  ok->onClick.Add([&](UiObject*) { ++clicks; });
  root.onKey.Add([&](const std::string&) { ++keys; });
  UiRoot::SetRestarting(true);
  EXPECT_EQ(root.Click(20, 60), nullptr);
  EXPECT_FALSE(root.ClickObject(ok));
  root.KeyPress("Escape");
  root.Advance(0.25f);
  EXPECT_NEAR(shown->GetChild("label")->alpha(), 0.75f, 1e-4);
  UiRoot::SetRestarting(false);
  root.KeyPress("Escape");
  EXPECT_TRUE(root.ClickObject(ok));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(keys, 1);
  // Clean stops every transition where it is, without its callback.
  UiTweenManager::Clean();
  EXPECT_EQ(UiTweenManager::Count(), 0u);
  EXPECT_EQ(completed, 0);
  EXPECT_NEAR(loose->GetChild("label")->alpha(), 0.75f, 1e-4);
  loose->Dispose();

  // A drag shows its agent on top of the root where the finger is and hands its data back.
  UiDragDropManager& dd = UiDragDropManager::Instance();
  dd.StartDrag(ok, "", std::any(7));
  UiLoader* agent = dd.dragAgent();
  EXPECT_TRUE(dd.dragging());
  EXPECT_EQ(dd.source(), ok);
  EXPECT_EQ(agent->parent(), &root);
  EXPECT_EQ(root.GetChildIndex(agent), static_cast<int>(root.numChildren()) - 1);
  EXPECT_FALSE(agent->touchable());
  dd.MoveTo(100, 50);
  EXPECT_FLOAT_EQ(agent->x() + agent->width() / 2, 100);
  EXPECT_FLOAT_EQ(agent->y() + agent->height() / 2, 50);
  EXPECT_EQ(std::any_cast<int>(dd.Drop()), 7);
  EXPECT_FALSE(dd.dragging());
  EXPECT_EQ(agent->parent(), nullptr);
  EXPECT_FALSE(dd.Drop().has_value()) << "no drag, no data";
  // Disposing the manager (a restart) takes the agent with it; the next one is fresh.
  dd.StartDrag(nullptr, "", std::any(8));
  const Ref<UiLoader> agentRef(dd.dragAgent());
  UiDragDropManager::Dispose();
  EXPECT_FALSE(UiDragDropManager::Exists());
  EXPECT_FALSE(agentRef);
  EXPECT_FALSE(UiDragDropManager::Instance().dragging());
  UiDragDropManager::Dispose();
}

}  // namespace
}  // namespace shell
