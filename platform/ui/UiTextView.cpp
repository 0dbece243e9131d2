#include "platform/ui/UiTextView.h"

#include <cmath>
#include <functional>

namespace shell {

std::string UiTextPicture::Text() const {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

std::string UiTextView::Bar(double fraction, int width) {
  if (!(fraction >= 0)) fraction = 0;
  if (fraction > 1) fraction = 1;
  int full = int(std::floor(fraction * width + 1e-9));
  std::string s = "[";
  for (int i = 0; i < width; ++i) s += i < full ? "\u2588" : "\u2591";
  s += "] " + std::to_string(int(std::floor(fraction * 100 + 1e-9))) + "%";
  return s;
}

UiTextPicture UiTextView::Describe(UiRoot& root, int barWidth) {
  UiTextPicture pic;
  // The topmost view with a shown button owns the keys.
  int keyView = -1;
  std::function<bool(UiObject*)> hasButton = [&](UiObject* o) {
    if (!o->visible()) return false;
    if (auto* b = dynamic_cast<UiButton*>(o)) return b->enabled();
    if (auto* c = dynamic_cast<UiComponent*>(o))
      for (size_t i = 0; i < c->numChildren(); ++i)
        if (hasButton(c->GetChildAt(i))) return true;
    return false;
  };
  for (size_t i = root.numChildren(); i-- > 0;)
    if (hasButton(root.GetChildAt(i))) {
      keyView = int(i);
      break;
    }
  UiMarkupParser markup;
  for (size_t v = 0; v < root.numChildren(); ++v) {
    UiObject* view = root.GetChildAt(v);
    if (!view->visible()) continue;
    if (!pic.lines.empty()) pic.lines.push_back(std::string(size_t(barWidth) + 8, '-'));
    std::vector<std::string> buttons;
    std::function<void(UiObject*)> walk = [&](UiObject* o) {
      if (!o->visible() || o->alpha() <= 0) return;
      if (auto* t = dynamic_cast<UiTextField*>(o)) {
        std::string text = o->kind() == UiKind::RichText ? markup.Strip(t->text()) : t->text();
        if (!text.empty()) pic.lines.push_back(text);
        return;
      }
      if (auto* p = dynamic_cast<UiProgressBar*>(o)) {
        double span = p->max() - p->min();
        pic.lines.push_back(Bar(span > 0 ? (p->value() - p->min()) / span : 0, barWidth));
        return;
      }
      if (auto* b = dynamic_cast<UiButton*>(o)) {
        std::string title = b->title().empty() ? b->name() : b->title();
        if (int(v) == keyView && b->enabled()) {
          pic.buttons.emplace_back(b);
          buttons.push_back("[" + std::to_string(pic.buttons.size()) + "] " + title);
        } else {
          buttons.push_back("[ ] " + title);
        }
        return;
      }
      if (auto* c = dynamic_cast<UiComponent*>(o))
        for (size_t i = 0; i < c->numChildren(); ++i) walk(c->GetChildAt(i));
    };
    walk(view);
    if (!buttons.empty()) {
      std::string row;
      for (auto& b : buttons) row += (row.empty() ? "" : "   ") + b;
      pic.lines.push_back(row);
    }
  }
  return pic;
}

}  // namespace shell
