// Script view of the UI framework's objects: display objects, components, controllers,
// transitions, text, buttons, progress bars, windows and the root.
#include "platform/lua/Lua.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiController.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiObject.h"
#include "platform/ui/UiRoot.h"
#include "platform/ui/UiTextField.h"
#include "platform/ui/UiTransition.h"

namespace shell {
namespace {

std::optional<lua::LuaTable> PeerOf(UiObject& o) {
  if (!o.scriptPeer) return std::nullopt;
  auto* t = static_cast<lua::LuaTable*>(o.scriptPeer.get());
  if (!t->Valid()) return std::nullopt;
  return *t;
}
void SetPeer(UiObject& o, std::optional<lua::LuaTable> t) {
  if (t) o.scriptPeer = std::make_shared<lua::LuaTable>(std::move(*t));
  else o.scriptPeer.reset();
}

std::string ColorText(UiColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%08x", c);
  return buf;
}
UiColor ColorValue(const std::string& s) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') throw std::invalid_argument("colour must be #rrggbb or #rrggbbaa");
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
  if (*end) throw std::invalid_argument("colour must be #rrggbb or #rrggbbaa");
  return s.size() == 7 ? UiColor((v << 8) | 0xff) : UiColor(v);
}

}  // namespace

LUMORA_LUA_BINDING(UiObject) {
  lua::Enum<UiAutoSize>("UiAutoSize")
      .Value("None", UiAutoSize::None)
      .Value("Both", UiAutoSize::Both)
      .Value("Height", UiAutoSize::Height)
      .Value("Shrink", UiAutoSize::Shrink)
      .Value("Ellipsis", UiAutoSize::Ellipsis);
  lua::Enum<UiAlign>("UiAlign").Value("Left", UiAlign::Left).Value("Center", UiAlign::Center).Value("Right", UiAlign::Right);
  lua::Enum<UiFill>("UiFill").Value("None", UiFill::None).Value("Scale", UiFill::Scale).Value("ScaleFree", UiFill::ScaleFree);
  lua::Enum<UiScreenMatch>("UiScreenMatch")
      .Value("MatchWidthOrHeight", UiScreenMatch::MatchWidthOrHeight)
      .Value("MatchWidth", UiScreenMatch::MatchWidth)
      .Value("MatchHeight", UiScreenMatch::MatchHeight);

  lua::Class<UiObject>("UiObject", "A rectangle of the UI tree (design units, origin top left)")
      .Property("name", &UiObject::name, [](UiObject& o, std::string n) { o.SetName(std::move(n)); })
      .Property("x", &UiObject::x, &UiObject::SetX)
      .Property("y", &UiObject::y, &UiObject::SetY)
      .Property("width", &UiObject::width, &UiObject::SetWidth)
      .Property("height", &UiObject::height, &UiObject::SetHeight)
      .Property("visible", &UiObject::visible, &UiObject::SetVisible)
      .Property("alpha", &UiObject::alpha, &UiObject::SetAlpha)
      .Property("touchable", &UiObject::touchable, &UiObject::SetTouchable)
      .Property("resourceURL", &UiObject::resourceURL)
      .Property("parent", &UiObject::parent)
      .Property("visibleInTree", &UiObject::visibleInTree)
      .Property("isDisposed", &UiObject::isDisposed)
      .Property("peerTable", &PeerOf, &SetPeer)
      .Method("SetXY", &UiObject::SetXY, "(x, y)")
      .Method("SetSize", &UiObject::SetSize, "(width, height)")
      .Method("MakeFullScreen", &UiObject::MakeFullScreen, "As large as the root, at the origin")
      .Method("Center", &UiObject::Center, "Centers in the parent")
      .Method("Dispose", &UiObject::Dispose, "Removes from the parent and destroys, with the children")
      .Method("Click", [](UiObject& o) { return UiRoot::Instance().ClickObject(&o); },
              "Clicks the object through the root; false when it is not shown")
      .Event("onClick", &UiObject::onClick, "(sender)");

  lua::Class<UiController>("UiController", "Named pages of a component, one selected")
      .Property("name", &UiController::name)
      .Property("selectedIndex", &UiController::selectedIndex, &UiController::SetSelectedIndex)
      .Property("selectedPage", &UiController::selectedPage,
                [](UiController& c, std::string p) { c.SetSelectedPage(p); })
      .Property("pageCount", &UiController::pageCount)
      .Property("previousIndex", &UiController::previousIndex)
      .Event("onChanged", &UiController::onChanged, "(controller)");

  lua::Class<UiTransition>("UiTransition", "Tracks that move children's properties over time")
      .Property("name", &UiTransition::name)
      .Property("playing", &UiTransition::playing)
      .Property("totalDuration", &UiTransition::totalDuration)
      .Method("Play", [](UiTransition& t, std::optional<std::function<void()>> done) { t.Play(done.value_or(nullptr)); },
              "(onComplete) Plays from the start; onComplete runs once at the end")
      .Method("Stop", [](UiTransition& t, std::optional<bool> complete) { t.Stop(complete.value_or(true)); },
              "(complete) Stops; with complete (default) the end values apply and onComplete runs");

  lua::Class<UiComponent>("UiComponent", "A UI object with children, controllers and transitions")
      .Base<UiObject>()
      .Property("numChildren", &UiComponent::numChildren)
      .Property("numControllers", &UiComponent::numControllers)
      .Field("clipChildren", &UiComponent::clipChildren)
      .Method("AddChild", &UiComponent::AddChild, "(child) Moves child to the top of this component")
      .Method("AddChildAt", &UiComponent::AddChildAt, "(child, index)")
      .Method("RemoveChild", [](UiComponent& c, UiObject* ch, std::optional<bool> d) { return c.RemoveChild(ch, d.value_or(false)); },
              "(child, dispose) Detaches (and with dispose destroys) a child")
      .Method("RemoveChildren", [](UiComponent& c, std::optional<bool> d) { c.RemoveChildren(d.value_or(true)); }, "(dispose)")
      .Method("GetChildAt", &UiComponent::GetChildAt, "(index) The child at a 0-based index, or nil")
      .Method("GetChild", &UiComponent::GetChild, "(name) The first child of that name, or nil")
      .Method("GetChildIndex", &UiComponent::GetChildIndex, "(child) 0-based index, or -1")
      .Method("SetChildIndex", &UiComponent::SetChildIndex, "(child, index)")
      .Method("GetController", &UiComponent::GetController, "(name)")
      .Method("GetControllerAt", &UiComponent::GetControllerAt, "(index)")
      .Method("GetTransition", &UiComponent::GetTransition, "(name)")
      .Method("GetTransitionAt", &UiComponent::GetTransitionAt, "(index)");

  lua::Class<UiTexture>("UiTexture", "A picture shown by images and loaders")
      .Property("width", &UiTexture::width)
      .Property("height", &UiTexture::height)
      .Property("disposed", &UiTexture::disposed)
      .Property("native", &UiTexture::native);

  lua::Class<UiImage>("UiImage", "A picture of a package, or a solid colour")
      .Base<UiObject>()
      .Property("color", [](UiImage& i) { return ColorText(i.color); },
                [](UiImage& i, std::string c) { i.color = ColorValue(c); });

  lua::Class<UiLoader>("UiLoader", "Shows the picture a URL names: package items, or external pictures")
      .Base<UiObject>()
      .Property("url", &UiLoader::url, [](UiLoader& l, std::string u) { l.SetUrl(std::move(u)); })
      .Property("fill", [](UiLoader& l) { return l.fill; }, [](UiLoader& l, UiFill f) { l.fill = f; })
      .Property("texture", [](UiLoader& l) { return l.texture(); })
      .Property("hasTexture", [](UiLoader& l) { return l.texture() != nullptr; })
      .Property("loadFailed", &UiLoader::loadFailed)
      .Property("textureWidth", [](UiLoader& l) { return l.texture() ? l.texture()->width() : 0; })
      .Property("textureHeight", [](UiLoader& l) { return l.texture() ? l.texture()->height() : 0; });

  lua::Class<UiTextField>("UiTextField", "Text laid out with its font's metrics")
      .Base<UiObject>()
      .Property("text", &UiTextField::text, [](UiTextField& t, std::string s) { t.SetText(std::move(s)); })
      .Property("autoSize", &UiTextField::autoSize, &UiTextField::SetAutoSize)
      .Property("singleLine", &UiTextField::singleLine, &UiTextField::SetSingleLine)
      .Property("font", [](UiTextField& t) { return t.textFormat().font; },
                [](UiTextField& t, std::string f) { t.mutableTextFormat().font = std::move(f); t.ApplyFormat(); })
      .Property("fontSize", [](UiTextField& t) { return t.textFormat().size; },
                [](UiTextField& t, float s) {
                  if (!(s > 0 && s <= 1000)) throw std::invalid_argument("font size must be in (0, 1000]");
                  t.mutableTextFormat().size = s;
                  t.ApplyFormat();
                })
      .Property("bold", [](UiTextField& t) { return t.textFormat().bold; },
                [](UiTextField& t, bool b) { t.mutableTextFormat().bold = b; t.ApplyFormat(); })
      .Property("color", [](UiTextField& t) { return ColorText(t.color()); },
                [](UiTextField& t, std::string c) { t.SetColor(ColorValue(c)); })
      .Property("align", [](UiTextField& t) { return t.textFormat().align; },
                [](UiTextField& t, UiAlign a) { t.mutableTextFormat().align = a; t.ApplyFormat(); })
      .Property("textWidth", &UiTextField::textWidth)
      .Property("textHeight", &UiTextField::textHeight)
      .Property("lineCount", [](UiTextField& t) { return t.lines().size(); })
      .Property("shrinkScale", &UiTextField::shrinkScale)
      .Method("SetFitMaxHeight", [](UiTextField& t, std::optional<int> mode) { SetFitMaxHeight(t, mode); },
              "(defaultType) Lays out with defaultType (height when omitted); shrinks text taller than the field")
      .Method("SetFont", [](UiTextField& t, std::string font, bool bold) { SetFont(t, font, bold); }, "(fontName, isBold)");

  lua::Class<UiRichText>("UiRichText", "Text with [color=#rrggbb] [b] [size=N] [u] [img] markup and emoji pictures")
      .Base<UiTextField>()
      .Field("markupEnabled", &UiRichText::markupEnabled)
      .Property("emojies", [](UiRichText& r) { return std::const_pointer_cast<UiEmojiMap>(r.emojies); },
                [](UiRichText& r, std::shared_ptr<UiEmojiMap> m) { r.emojies = std::move(m); r.ApplyFormat(); });

  lua::Class<UiTextInput>("UiTextInput", "Editable text with a caret and a selection (in characters)")
      .Base<UiTextField>()
      .Property("selectionStart", &UiTextInput::selectionStart)
      .Property("selectionLength", &UiTextInput::selectionLength)
      .Field("maxLength", &UiTextInput::maxLength)
      .Field("promptText", &UiTextInput::promptText)
      .Method("SetSelection", &UiTextInput::SetSelection, "(start, length) Clamped to the text; start < 0 is the end")
      .Method("ReplaceSelection", &UiTextInput::ReplaceSelection, "(text) Replaces the selection, caret after")
      .Event("onChanged", &UiTextInput::onChanged, "(input)")
      .Event("onSubmit", &UiTextInput::onSubmit, "(input)");

  lua::Class<UiLabel>("UiLabel", "A component with a title and an icon")
      .Base<UiComponent>()
      .Property("title", &UiLabel::title, &UiLabel::SetTitle)
      .Property("icon", &UiLabel::icon, &UiLabel::SetIcon)
      .Method("GetTextField", &UiLabel::GetTextField, "The title's text field, or nil")
      .Method("SetFitMaxHeight", [](UiLabel& l, std::optional<int> mode) { SetFitMaxHeight(l, mode); },
              "(defaultType) SetFitMaxHeight on the title's text field");

  lua::Class<UiButton>("UiButton", "A clickable label with a \"button\" controller")
      .Base<UiLabel>()
      .Property("selected", &UiButton::selected, &UiButton::SetSelected)
      .Property("enabled", &UiButton::enabled, &UiButton::SetEnabled)
      .Method("PerformClick", &UiButton::PerformClick, "Acts as a click (disabled buttons ignore it)")
      .Method("SetFitMaxHeight", [](UiButton& b, std::optional<int> mode) { SetFitMaxHeight(b, mode); },
              "(defaultType) SetFitMaxHeight on the title's text field");

  lua::Class<UiProgressBar>("UiProgressBar", "Value between min and max shown by the \"bar\" child")
      .Base<UiComponent>()
      .Property("value", &UiProgressBar::value, &UiProgressBar::SetValue)
      .Property("max", &UiProgressBar::max, &UiProgressBar::SetMax)
      .Property("min", &UiProgressBar::min, &UiProgressBar::SetMin);

  lua::Class<UiWindow>("UiWindow", "Content shown on the root with show and hide steps")
      .Base<UiComponent>()
      .Property("contentPane", &UiWindow::contentPane, &UiWindow::SetContentPane)
      .Property("isShowing", &UiWindow::isShowing)
      .Method("Show", &UiWindow::Show, "On top of the root; the first show initialises")
      .Method("Hide", &UiWindow::Hide, "Plays the hide step, which hides the window")
      .Method("HideImmediately", &UiWindow::HideImmediately)
      .Event("onClosed", &UiWindow::onClosed, "(window)");

  lua::Class<UiRoot>("UiRoot", "The top of the UI tree, screen sized")
      .Base<UiComponent>()
      .Static("Instance", [] { return &UiRoot::Instance(); }, "The root")
      .Property("contentScaleFactor", &UiRoot::contentScaleFactor)
      .Property("screenWidth", &UiRoot::screenWidth)
      .Property("screenHeight", &UiRoot::screenHeight)
      .Method("SetContentScaleFactor",
              [](UiRoot& r, int w, int h, std::optional<UiScreenMatch> m) {
                r.SetContentScaleFactor(w, h, m.value_or(UiScreenMatch::MatchWidthOrHeight));
              },
              "(designWidth, designHeight, match) Maps a design resolution onto the screen")
      .Method("SetScreenSize", &UiRoot::SetScreenSize, "(width, height) Screen pixels")
      .Method("Click", &UiRoot::Click, "(x, y) Clicks at a point in root coordinates; the object hit, or nil")
      .Method("HitTest", &UiRoot::HitTest, "(x, y) The topmost object at a point, or nil")
      .Method("KeyPress", &UiRoot::KeyPress, "(key) A key: text, \"Enter\", \"Backspace\", \"Escape\", ...")
      .Method("Advance", &UiRoot::Advance, "(seconds) Moves transitions on")
      .Property("focus", &UiRoot::focus, &UiRoot::SetFocus)
      .Event("onKey", &UiRoot::onKey, "(key)");
}

}  // namespace shell
