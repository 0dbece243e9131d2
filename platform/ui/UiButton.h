#pragma once
// Components with a role: a label (title and icon), a button (clicks, a title, a "button"
// controller whose pages follow the pressed state), a progress bar (value and maximum moving
// its "bar" child) and a window (content shown and hidden on the root, with hooks for
// animations). Main thread only.
#include <functional>
#include <string>

#include "platform/base/CallOut.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiObject.h"
#include "platform/ui/UiTextField.h"

namespace shell {

class UiLabel : public UiComponent {
 public:
  UiKind kind() const override { return UiKind::Label; }
  // The text of the child named "title" ("" without one).
  std::string title() const;
  void SetTitle(const std::string& text);
  // The icon loader's URL (child "icon").
  std::string icon() const;
  void SetIcon(const std::string& url);
  // The text field showing the title: the "title" child, or the text field of a label or
  // button child of that name; null when there is none.
  UiTextField* GetTextField() const;
};

class UiButton : public UiLabel {
 public:
  enum class Mode { Common = 0, Check = 1, Radio = 2 };
  UiKind kind() const override { return UiKind::Button; }
  Mode mode = Mode::Common;
  bool selected() const { return selected_; }
  void SetSelected(bool v);
  bool enabled() const { return enabled_; }
  // A disabled button ignores clicks.
  void SetEnabled(bool v) { enabled_ = v; }
  // What the root does for a click on the button: check buttons flip, then onClick fires.
  void PerformClick();
  // The controller named "button" (pages up, down, over, selectedOver), or null.
  UiController* buttonController() const;

 private:
  bool selected_ = false;
  bool enabled_ = true;
};

class UiProgressBar : public UiComponent {
 public:
  UiKind kind() const override { return UiKind::ProgressBar; }
  double value() const { return value_; }
  double max() const { return max_; }
  double min() const { return min_; }
  void SetValue(double v);
  void SetMax(double v);
  void SetMin(double v);
  // The "bar" child's full width (taken when the bar is built).
  float barMaxWidth = 0;
  // Applies the value to the "bar" child's width and the "title" child's text.
  void Update();
  void OnConstructed() override;

 private:
  double value_ = 0, min_ = 0, max_ = 100;
};

class UiWindow : public UiComponent {
 public:
  UiKind kind() const override { return UiKind::Window; }
  UiComponent* contentPane() const { return content_.Get(); }
  // Makes `content` (loose or elsewhere) the window's only content, sized to the window.
  void SetContentPane(UiComponent* content);
  // Adds the window to the root (on top) and plays the show animation; the first show runs
  // OnInit. Showing a shown window only brings it to the top.
  void Show();
  // Plays the hide animation, which ends by hiding the window.
  void Hide();
  // Takes the window off the root at once; OnHide runs.
  void HideImmediately();
  bool isShowing() const { return showing_; }
  bool initialized() const { return inited_; }
  // Fired by the default OnHide: the window's close notification.
  Event<UiWindow*> onClosed;

 protected:
  virtual void OnInit() {}
  virtual void OnShown() {}
  virtual void OnHide() { (void)RaiseOut(Ref<UiWindow>(this), "UiWindow onClosed", onClosed, this); }
  // Default animations do nothing but complete at once.
  virtual void DoShowAnimation() { OnShown(); }
  virtual void DoHideAnimation() { HideImmediately(); }

 private:
  friend class UiRoot;
  Ref<UiComponent> content_;
  bool showing_ = false;
  bool inited_ = false;
};

}  // namespace shell
