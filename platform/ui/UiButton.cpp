#include "platform/base/CallOut.h"
#include "platform/ui/UiButton.h"

#include <cmath>

#include "platform/ui/UiController.h"
#include "platform/ui/UiRoot.h"

namespace shell {

// --- UiLabel ---

UiTextField* UiLabel::GetTextField() const {
  UiObject* t = GetChild("title");
  if (auto* f = dynamic_cast<UiTextField*>(t)) return f;
  if (auto* l = dynamic_cast<UiLabel*>(t)) return l->GetTextField();
  return nullptr;
}

std::string UiLabel::title() const {
  UiTextField* f = GetTextField();
  return f ? f->text() : std::string();
}

void UiLabel::SetTitle(const std::string& text) {
  if (UiTextField* f = GetTextField()) f->SetText(text);
}

std::string UiLabel::icon() const {
  auto* l = dynamic_cast<UiLoader*>(GetChild("icon"));
  return l ? l->url() : std::string();
}

void UiLabel::SetIcon(const std::string& url) {
  if (auto* l = dynamic_cast<UiLoader*>(GetChild("icon"))) l->SetUrl(url);
}

// --- UiButton ---

UiController* UiButton::buttonController() const { return GetController("button"); }

void UiButton::SetSelected(bool v) {
  selected_ = v;
  if (UiController* c = buttonController(); c && c->pageCount() > 2) c->SetSelectedIndex(v ? 1 : 0);
}

void UiButton::PerformClick() {
  if (!enabled_) return;
  const Ref<UiButton> self(this);
  // The button controller's subscribers may dispose this button.
  if (mode == Mode::Check) SetSelected(!selected_);
  else if (mode == Mode::Radio) SetSelected(true);
  if (self) (void)RaiseOut(self, "UiButton onClick", onClick, this);
}

// --- UiProgressBar ---

void UiProgressBar::SetValue(double v) {
  value_ = v;
  Update();
}
void UiProgressBar::SetMax(double v) {
  max_ = v;
  Update();
}
void UiProgressBar::SetMin(double v) {
  min_ = v;
  Update();
}

void UiProgressBar::OnConstructed() {
  if (UiObject* bar = GetChild("bar"); bar && barMaxWidth <= 0) barMaxWidth = bar->width();
  Update();
}

void UiProgressBar::Update() {
  double span = max_ - min_;
  double f = span > 0 ? (value_ - min_) / span : 0;
  if (!(f >= 0)) f = 0;  // also NaN
  if (f > 1) f = 1;
  // Until the bar's full width is known (set, or taken when built) the bar is left alone.
  if (UiObject* bar = GetChild("bar"); bar && barMaxWidth > 0) bar->SetWidth(float(barMaxWidth * f));
  if (auto* t = dynamic_cast<UiTextField*>(GetChild("title")))
    t->SetText(std::to_string(int64_t(std::floor(f * 100))) + "%");
}

// --- UiWindow ---

void UiWindow::SetContentPane(UiComponent* content) {
  if (UiComponent* old = content_.Get(); old && old != content) RemoveChild(old, true);
  content_ = content;
  if (!content) return;
  AddChild(content);
  if (width() == 0 && height() == 0) SetSize(content->width(), content->height());
  content->SetPosition(0, 0);
}

void UiWindow::Show() { UiRoot::Instance().ShowWindow(this); }
void UiWindow::Hide() {
  if (showing_) DoHideAnimation();
}
void UiWindow::HideImmediately() { UiRoot::Instance().HideWindowImmediately(this); }

}  // namespace shell
