/*
 * Holds the single root of the UI tree and feeds it screen size, clicks, keys and frame time. A
 * change of screen or design size first gives the scale, then the root's own size in design units.
 * A click runs through the hit test to a target, then up its parents until a button takes it. A
 * post-update hook on the engine moves transitions on. The engine is remembered in a static, so a
 * root made after a disposal hooks itself up again; DetachEngine has to run before that engine is
 * destroyed.
 */
#include "platform/base/CallOut.h"
#include "platform/ui/UiRoot.h"

#include <algorithm>
#include <memory>

#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiTextField.h"
#include "platform/ui/UiTransition.h"

namespace shell {
namespace {
std::unique_ptr<UiRoot>& Slot() {
  static std::unique_ptr<UiRoot> root;
  return root;
}
}  // namespace

UiRoot& UiRoot::Instance() {
  auto& r = Slot();
  if (!r) {
    r.reset(new UiRoot());
    r->SetName("GRoot");
    if (stepEngine_ && Engine::Current() == stepEngine_) r->AttachTo(*stepEngine_);
  }
  return *r;
}

bool UiRoot::Exists() { return Slot() != nullptr; }

// The slot still holds the root while its tree is disposed, so code run by the disposal that asks
// for Instance() gets this root and does not make a new one. The hook captures the root's address
// and is removed before the root is freed.
void UiRoot::DisposeInstance() {
  auto& r = Slot();
  if (r) {
    r->DisposeTree();
    if (r->engine_ && r->hook_ && Engine::Current() == r->engine_) r->engine_->RemoveFrameHook(r->hook_);
    r.reset();
  }
  UiObject::DisposeLoose();
}

UiRoot::UiRoot() {
  // Without an engine (tools, tests) the root starts at a phone's portrait size.
  const bool engine = Engine::Current() != nullptr;
  screenWidth_ = engine && Screen::width() > 0 ? Screen::width() : 1080;
  screenHeight_ = engine && Screen::height() > 0 ? Screen::height() : 1920;
  Resize();
}

UiRoot::~UiRoot() = default;

void UiRoot::SetContentScaleFactor(int designWidth, int designHeight, UiScreenMatch match) {
  if (designWidth <= 0 || designHeight <= 0) {
    scale_ = 1;
  } else {
    // A 1080x1920 screen with a 720x1440 design gives sx 1.5 and sy 1.333; MatchWidthOrHeight
    // takes 1.333, and the root becomes 810x1440 units.
    float sx = float(screenWidth_) / float(designWidth), sy = float(screenHeight_) / float(designHeight);
    scale_ = match == UiScreenMatch::MatchWidth ? sx : match == UiScreenMatch::MatchHeight ? sy : std::min(sx, sy);
  }
  designW_ = designWidth;
  designH_ = designHeight;
  match_ = match;
  Resize();
}

void UiRoot::SetScreenSize(int width, int height) {
  screenWidth_ = std::max(width, 1);
  screenHeight_ = std::max(height, 1);
  if (designW_ > 0) SetContentScaleFactor(designW_, designH_, match_);
  else Resize();
}

void UiRoot::Resize() {
  if (scale_ <= 0) scale_ = 1;
  SetSize(float(screenWidth_) / scale_, float(screenHeight_) / scale_);
}

void UiRoot::ShowWindow(UiWindow* window) {
  AddChild(window);  // to the top, also when already shown
  if (window->isShowing()) return;
  window->showing_ = true;
  const Ref<UiWindow> shown(window);
  if (!window->inited_) {
    // Set before the call, so showing the window again from inside OnInit does not initialise it
    // twice.
    window->inited_ = true;
    window->OnInit();  // a script step may dispose the window
    if (!shown) return;
  }
  window->DoShowAnimation();
}

void UiRoot::HideWindow(UiWindow* window) { window->Hide(); }

void UiRoot::HideWindowImmediately(UiWindow* window) {
  if (!window->showing_) return;
  window->showing_ = false;
  if (window->parent() == this) RemoveChild(window, false);
  window->OnHide();
}

// Each step down subtracts the child's position: (50, 30) is tested as (10, 10) in a child at (40,
// 20). An invisible or untouchable object takes its whole subtree out of the test. Children are
// tried last to first, because later ones are drawn on top.
UiObject* UiRoot::HitTest(float x, float y) {
  std::function<UiObject*(UiObject*, float, float)> hit = [&](UiObject* o, float lx, float ly) -> UiObject* {
    if (!o->visible() || !o->touchable()) return nullptr;
    bool inside = lx >= 0 && ly >= 0 && lx < o->width() && ly < o->height();
    if (auto* c = dynamic_cast<UiComponent*>(o)) {
      if (inside || !c->clipChildren)
        for (size_t i = c->numChildren(); i-- > 0;) {
          UiObject* ch = c->GetChildAt(i);
          if (UiObject* h = hit(ch, lx - ch->x(), ly - ch->y())) return h;
        }
      // A plain component is hit only through its children (its own box is transparent).
      if (inside && o != this && o->kind() != UiKind::Component) return o;
      return nullptr;
    }
    return inside ? o : nullptr;
  };
  return hit(this, x, y);
}

UiObject* UiRoot::Click(float x, float y) {
  if (restarting_) return nullptr;
  UiObject* target = HitTest(x, y);
  if (!target) return nullptr;
  if (auto* input = dynamic_cast<UiTextInput*>(target)) focus_ = input;
  Dispatch(target);
  return target;
}

bool UiRoot::ClickObject(UiObject* object) {
  if (restarting_ || !object || object->root() != this || !object->visibleInTree()) return false;
  Dispatch(object);
  return true;
}

// For a label in a button in a panel, the label's onClick runs, then the button's click, and the
// panel gets nothing.
void UiRoot::Dispatch(UiObject* target) {
  // Ancestors by handle: a handler may dispose what it was clicked through.
  std::vector<Ref<UiObject>> chain;
  for (UiObject* o = target; o && o != this; o = o->parent()) chain.emplace_back(o);
  for (auto& ref : chain) {
    UiObject* o = ref.Get();
    if (!o) break;
    if (auto* b = dynamic_cast<UiButton*>(o)) {
      b->PerformClick();
      break;
    }
    (void)RaiseOut(ref, "UiObject onClick", o->onClick, o);
  }
}

void UiRoot::KeyPress(const std::string& key) {
  if (restarting_) return;
  if (UiTextInput* in = focus_.Get(); in && in->visibleInTree()) {
    in->OnKey(key);
    return;
  }
  (void)RaiseOut(Ref<UiRoot>(this), "UiRoot onKey", onKey, key);
}

void UiRoot::Advance(float dt) {
  if (!restarting_ && UiTransition::PlayingCount() > 0) AdvanceTransitions(dt);
}

void UiRoot::DetachEngine() {
  // Checked first because Instance() would otherwise create a root just to detach it.
  if (Exists()) {
    UiRoot& r = Instance();
    if (r.engine_ && r.hook_ && Engine::Current() == r.engine_) r.engine_->RemoveFrameHook(r.hook_);
    r.engine_ = nullptr;
    r.hook_ = 0;
  }
  stepEngine_ = nullptr;
}

void UiRoot::AttachTo(Engine& engine) {
  stepEngine_ = &engine;
  if (engine_ == &engine && hook_) return;
  if (engine_ && hook_ && Engine::Current() == engine_) engine_->RemoveFrameHook(hook_);
  engine_ = &engine;
  hook_ = engine.AddFrameHook(Engine::HookPhase::PostUpdate, [this] { Advance(Time::unscaledDeltaTime()); });
}

}  // namespace shell
