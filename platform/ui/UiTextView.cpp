#include "platform/ui/UiTextView.h"

#include <algorithm>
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
    struct Shown {
      UiButton* button;
      float y, x;
      std::string title;
    };
    std::vector<Shown> buttons;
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
        float bx = 0, by = 0;
        b->LocalToRoot(bx, by);
        buttons.push_back({b, by, bx, b->title().empty() ? b->name() : b->title()});
        return;
      }
      if (auto* c = dynamic_cast<UiComponent*>(o))
        for (size_t i = 0; i < c->numChildren(); ++i) walk(c->GetChildAt(i));
    };
    walk(view);
    if (!buttons.empty()) {
      // Numbered as they are seen: top to bottom, left to right.
      std::stable_sort(buttons.begin(), buttons.end(), [](const Shown& a, const Shown& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
      });
      std::string row;
      for (auto& b : buttons) {
        std::string key = "[ ]";
        if (int(v) == keyView && b.button->enabled()) {
          pic.buttons.emplace_back(b.button);
          key = "[" + std::to_string(pic.buttons.size()) + "]";
        }
        row += (row.empty() ? "" : "   ") + key + " " + b.title;
      }
      pic.lines.push_back(row);
    }
  }
  return pic;
}

}  // namespace shell
