#include "platform/ui/UiDragDropManager.h"

#include <utility>

#include "platform/ui/UiFactory.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRoot.h"

namespace shell {
namespace {
std::unique_ptr<UiDragDropManager>& Slot() {
  static auto* slot = new std::unique_ptr<UiDragDropManager>();  // the agent may go at exit
  return *slot;
}
}  // namespace

UiDragDropManager& UiDragDropManager::Instance() {
  auto& m = Slot();
  if (!m) m.reset(new UiDragDropManager());
  return *m;
}

bool UiDragDropManager::Exists() { return Slot() != nullptr; }

void UiDragDropManager::Dispose() { Slot().reset(); }

UiDragDropManager::~UiDragDropManager() {
  if (UiLoader* agent = agent_.Get()) agent->Dispose();
}

UiLoader* UiDragDropManager::dragAgent() {
  if (UiLoader* agent = agent_.Get()) return agent;
  std::unique_ptr<UiLoader> made = UiFactory::NewLoader();
  made->SetName("DragAgent");
  made->SetTouchable(false);
  made->SetSize(100, 100);
  auto* agent = static_cast<UiLoader*>(UiObject::KeepLoose(std::move(made)));  // loose until a drag shows it
  agent_ = agent;
  return agent;
}

void UiDragDropManager::StartDrag(UiObject* source, const std::string& icon, std::any userData) {
  if (dragging_) Cancel();
  UiLoader* agent = dragAgent();
  source_ = source;
  data_ = std::move(userData);
  dragging_ = true;
  agent->SetUrl(icon);
  UiRoot& root = UiRoot::Instance();
  root.AddChild(agent);  // on top
  if (source) {
    float x = source->width() / 2, y = source->height() / 2;
    for (const UiObject* o = source; o && o != &root; o = o->parent()) {
      x += o->x();
      y += o->y();
    }
    MoveTo(x, y);
  }
}

void UiDragDropManager::MoveTo(float x, float y) {
  if (UiLoader* agent = agent_.Get()) agent->SetXY(x - agent->width() / 2, y - agent->height() / 2);
}

std::any UiDragDropManager::Drop() {
  if (!dragging_) return {};
  std::any data = std::move(data_);
  Cancel();
  return data;
}

void UiDragDropManager::Cancel() {
  dragging_ = false;
  data_.reset();
  source_.Reset();
  if (UiLoader* agent = agent_.Get(); agent && agent->parent()) agent->parent()->RemoveChild(agent, false);
}

UiObject* UiDragDropManager::source() const { return source_.Get(); }

}  // namespace shell
