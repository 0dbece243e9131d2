#pragma once
// The top of the UI tree: as large as the screen divided by the content scale, which maps a
// design resolution onto the screen. Windows and full-screen views are its children, the
// last drawn on top. Input reaches objects through it: clicks by position or on an object,
// and key presses (to the focused text input, otherwise to onKey). Its frame step plays
// transitions. Main thread only.
#include <string>

#include "platform/base/Event.h"
#include "platform/ui/UiObject.h"
#include "platform/ui/UiTextField.h"

namespace shell {

class Engine;
class UiWindow;

enum class UiScreenMatch { MatchWidthOrHeight = 0, MatchWidth = 1, MatchHeight = 2 };

class UiRoot : public UiComponent {
 public:
  // The single root, created on first use at the current screen size.
  static UiRoot& Instance();
  // Whether the root exists (without creating it).
  static bool Exists();
  // Disposes the root and everything under it, and the loose objects (restart, tests).
  static void DisposeInstance();

  // Design resolution and match mode: the scale is screen / design by width, by height, or
  // the smaller of the two (MatchWidthOrHeight). Resizes the root.
  void SetContentScaleFactor(int designWidth, int designHeight, UiScreenMatch match = UiScreenMatch::MatchWidthOrHeight);
  float contentScaleFactor() const { return scale_; }
  // Screen size in pixels (taken from the engine's screen when the root is made).
  void SetScreenSize(int width, int height);
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }

  // Windows on the root (UiWindow::Show/Hide call these).
  void ShowWindow(UiWindow* window);
  void HideWindow(UiWindow* window);
  void HideWindowImmediately(UiWindow* window);

  // The topmost visible, touchable object under a point in root coordinates, or null.
  UiObject* HitTest(float x, float y);
  // A click at a point: onClick of the object hit and then of its ancestors up to the
  // first button (which performs its click). Returns the object hit, or null.
  UiObject* Click(float x, float y);
  // A click on an object, as if at its centre; false when it is not visible in the tree.
  bool ClickObject(UiObject* object);
  // A key press ("a", "Enter", "Backspace", "Escape", "Up", ...).
  void KeyPress(const std::string& key);
  UiTextInput* focus() const { return focus_.Get(); }
  void SetFocus(UiTextInput* input) { focus_ = input; }
  Event<const std::string&> onKey;

  // Moves transitions on by dt seconds (the frame step does this with the frame time).
  void Advance(float dt);
  // Steps the root once per frame on `engine` (frame time of the engine's clock). Idempotent.
  // A root made later (after DisposeInstance, as a restart does) steps on the same engine
  // while it is the current one, until DetachEngine.
  void AttachTo(Engine& engine);
  // Stops stepping roots on the engine given to AttachTo (before that engine goes away).
  static void DetachEngine();
  // The stage's restart flag: while a soft restart tears the UI down and builds it again the
  // stage takes no input (clicks and keys are dropped) and its frame step plays nothing.
  static void SetRestarting(bool restarting) { restarting_ = restarting; }
  static bool IsRestarting() { return restarting_; }
  // Counts structural changes (children added or removed anywhere under the root), so views
  // can tell whether to draw again.
  uint64_t revision() const { return revision_; }
  void Touch() { ++revision_; }

  ~UiRoot() override;

 private:
  UiRoot();
  void Resize();
  void Dispatch(UiObject* target);
  float scale_ = 1;
  int designW_ = 0, designH_ = 0;
  UiScreenMatch match_ = UiScreenMatch::MatchWidthOrHeight;
  int screenWidth_ = 0, screenHeight_ = 0;
  Ref<UiTextInput> focus_;
  Engine* engine_ = nullptr;
  int hook_ = 0;
  static inline Engine* stepEngine_ = nullptr;
  static inline bool restarting_ = false;
  uint64_t revision_ = 0;
};

}  // namespace shell
