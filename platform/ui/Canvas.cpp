#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/scene/Object.h"

namespace shell {
namespace {
std::vector<Ref<Canvas>>& Enabled() {
  static std::vector<Ref<Canvas>> canvases;
  return canvases;
}
}  // namespace

void Canvas::OnEnable() {
  auto& list = Enabled();
  std::erase_if(list, [this](const Ref<Canvas>& c) { return !c || c.Get() == this; });
  list.emplace_back(this);
}

void Canvas::OnDisable() {
  std::erase_if(Enabled(), [this](const Ref<Canvas>& c) { return !c || c.Get() == this; });
}

std::vector<Canvas*> Canvas::OverlayCanvases() {
  std::vector<Canvas*> out;
  for (const auto& ref : Enabled())
    if (Canvas* c = ref.Get(); c && c->isActiveAndEnabled() && c->renderMode == RenderMode::ScreenSpaceOverlay)
      out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

}  // namespace shell
