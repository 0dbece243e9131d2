#include "platform/base/CallOut.h"
#include "platform/ui/UiObject.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "platform/ui/UiController.h"
#include "platform/ui/UiRoot.h"
#include "platform/ui/UiTransition.h"

namespace shell {
namespace {
std::unordered_map<UiObject*, std::unique_ptr<UiObject>>& Loose() {
  static std::unordered_map<UiObject*, std::unique_ptr<UiObject>> pool;
  return pool;
}
void TouchRoot(const UiObject* o) {
  if (UiRoot* r = o->root()) r->Touch();
}
}  // namespace

UiObject::~UiObject() = default;

UiObject* UiObject::KeepLoose(std::unique_ptr<UiObject> obj) {
  UiObject* raw = obj.get();
  if (raw) Loose()[raw] = std::move(obj);
  return raw;
}

size_t UiObject::LooseCount() { return Loose().size(); }

void UiObject::DisposeLoose() {
  std::vector<UiObject*> all;
  for (auto& [p, _] : Loose()) all.push_back(p);
  for (UiObject* o : all)
    if (Loose().count(o)) o->Dispose();
}

void UiObject::SetSize(float width, float height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  OnSizeChanged();
}

bool UiObject::visibleInTree() const {
  for (const UiObject* o = this; o; o = o->parent_)
    if (!o->visible_) return false;
  return true;
}

UiRoot* UiObject::root() const {
  const UiObject* o = this;
  while (o->parent_) o = o->parent_;
  if (UiRoot::Exists() && o == &UiRoot::Instance()) return &UiRoot::Instance();
  return nullptr;
}

void UiObject::LocalToRoot(float& x, float& y) const {
  for (const UiObject* o = this; o && o->parent_; o = o->parent_) {
    x += o->x_;
    y += o->y_;
  }
}

void UiObject::MakeFullScreen() {
  UiRoot& r = UiRoot::Instance();
  SetSize(r.width(), r.height());
  SetPosition(0, 0);
}

void UiObject::Center() {
  const UiObject* p = parent_ ? static_cast<const UiObject*>(parent_) : &UiRoot::Instance();
  SetPosition((p->width() - width_) / 2, (p->height() - height_) / 2);
}

void UiObject::DisposeTree() {
  if (disposed_) return;
  disposed_ = true;
  onDisposed.Invoke(this);
  OnDispose();
  if (auto* c = dynamic_cast<UiComponent*>(this))
    for (auto& child : c->children()) child->DisposeTree();
}

void UiObject::Dispose() {
  if (disposed_ && !parent_ && !Loose().count(this)) return;
  DisposeTree();
  if (parent_) {
    parent_->RemoveChild(this, true);
    return;
  }
  auto it = Loose().find(this);
  if (it != Loose().end()) {
    std::unique_ptr<UiObject> owned = std::move(it->second);
    Loose().erase(it);
  }
}

// --- UiComponent ---

UiComponent::UiComponent() = default;
UiComponent::~UiComponent() {
  // Children go first, while the controllers they may point at still exist.
  children_.clear();
}

UiObject* UiComponent::AddChild(UiObject* child) { return AddChildAt(child, children_.size()); }

UiObject* UiComponent::AddChildAt(UiObject* child, size_t index) {
  if (!child) throw std::invalid_argument("AddChild: child is null");
  if (child->disposed_) throw std::invalid_argument("AddChild: child is disposed");
  for (const UiObject* o = this; o; o = o->parent_)
    if (o == child) throw std::invalid_argument("AddChild: a component cannot contain itself or an ancestor");
  std::unique_ptr<UiObject> owned;
  if (child->parent_ == this) {
    int at = GetChildIndex(child);
    owned = std::move(children_[size_t(at)]);
    children_.erase(children_.begin() + at);
  } else if (child->parent_) {
    UiComponent* old = child->parent_;
    int at = old->GetChildIndex(child);
    owned = std::move(old->children_[size_t(at)]);
    old->children_.erase(old->children_.begin() + at);
    TouchRoot(old);
  } else {
    auto it = Loose().find(child);
    if (it == Loose().end()) throw std::invalid_argument("AddChild: the object is owned elsewhere");
    owned = std::move(it->second);
    Loose().erase(it);
  }
  child->parent_ = this;
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + long(index), std::move(owned));
  TouchRoot(this);
  return child;
}

bool UiComponent::RemoveChild(UiObject* child, bool dispose) {
  int at = GetChildIndex(child);
  if (at < 0) return false;
  std::unique_ptr<UiObject> owned = std::move(children_[size_t(at)]);
  children_.erase(children_.begin() + at);
  TouchRoot(this);
  owned->parent_ = nullptr;
  if (dispose) {
    owned->DisposeTree();
    owned.reset();
  } else {
    KeepLoose(std::move(owned));
  }
  return true;
}

void UiComponent::RemoveChildren(bool dispose) {
  while (!children_.empty()) RemoveChild(children_.back().get(), dispose);
}

UiObject* UiComponent::GetChild(std::string_view name) const {
  for (auto& c : children_)
    if (c->name() == name) return c.get();
  return nullptr;
}

int UiComponent::GetChildIndex(const UiObject* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return int(i);
  return -1;
}

void UiComponent::SetChildIndex(UiObject* child, size_t index) {
  int at = GetChildIndex(child);
  if (at < 0) throw std::invalid_argument("SetChildIndex: not a child");
  auto owned = std::move(children_[size_t(at)]);
  children_.erase(children_.begin() + at);
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + long(index), std::move(owned));
  TouchRoot(this);
}

UiController* UiComponent::AddController(std::unique_ptr<UiController> controller) {
  controller->owner = this;
  controllers_.push_back(std::move(controller));
  UiController* c = controllers_.back().get();
  c->onChanged.Add([this](UiController*) { ApplyGears(); });
  return c;
}

UiController* UiComponent::GetController(std::string_view name) const {
  for (auto& c : controllers_)
    if (c->name() == name) return c.get();
  return nullptr;
}

UiController* UiComponent::GetControllerAt(size_t index) const {
  return index < controllers_.size() ? controllers_[index].get() : nullptr;
}

UiTransition* UiComponent::AddTransition(std::unique_ptr<UiTransition> transition) {
  transition->owner = this;
  transitions_.push_back(std::move(transition));
  return transitions_.back().get();
}

UiTransition* UiComponent::GetTransition(std::string_view name) const {
  for (auto& t : transitions_)
    if (t->name() == name) return t.get();
  return nullptr;
}

UiTransition* UiComponent::GetTransitionAt(size_t index) const {
  return index < transitions_.size() ? transitions_[index].get() : nullptr;
}

void UiComponent::ApplyGears() {
  for (auto& child : children_) {
    for (auto& g : child->gears) {
      UiController* c = GetController(g.controller);
      if (!c) continue;
      child->SetVisible(std::find(g.pages.begin(), g.pages.end(), c->selectedIndex()) != g.pages.end());
    }
  }
}

void UiComponent::AdvanceTransitions(float dt) {
  // A transition's callback may change the transitions and children, or dispose this
  // component or one above it: walk by index and stop once this one is gone.
  const Ref<UiComponent> self(this);
  for (size_t i = 0; i < transitions_.size(); ++i) {
    if (UiTransition* t = transitions_[i].get(); t->playing()) t->Advance(dt);
    if (!self) return;
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    if (auto* c = dynamic_cast<UiComponent*>(children_[i].get())) c->AdvanceTransitions(dt);
    if (!self) return;
  }
}

void UiComponent::OnSizeChanged() {
  for (auto& child : children_) {
    const Relation& r = child->relation;
    float w = child->width(), h = child->height();
    if (r.widthToParent) w = width_ - child->x() - r.rightGap;
    if (r.heightToParent) h = height_ - child->y() - r.bottomGap;
    child->SetSize(w, h);
  }
}

// --- UiController ---

void UiController::SetSelectedIndex(int index) {
  if (index < 0 || size_t(index) >= pages_.size())
    throw std::out_of_range("controller '" + name_ + "' has no page " + std::to_string(index));
  if (index == selected_) return;
  previous_ = selected_;
  selected_ = index;
  (void)RaiseOut(Ref<UiController>(this), "UiController onChanged", onChanged, this);
}

std::string UiController::selectedPage() const {
  return size_t(selected_) < pages_.size() ? pages_[size_t(selected_)] : std::string();
}

void UiController::SetSelectedPage(std::string_view page) {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) return SetSelectedIndex(int(i));
  throw std::invalid_argument("controller '" + name_ + "' has no page '" + std::string(page) + "'");
}

// --- UiTransition ---

float UiTransition::totalDuration() const {
  float t = 0;
  for (auto& k : tracks_) t = std::max(t, k.delay + k.duration);
  return t;
}

UiTransition::~UiTransition() { SetPlaying(false); }

std::vector<UiTransition*>& UiTransition::PlayingList() {
  static auto* list = new std::vector<UiTransition*>();  // transitions may end at exit
  return *list;
}

std::vector<Ref<UiTransition>> UiTransition::Playing() {
  return std::vector<Ref<UiTransition>>(PlayingList().begin(), PlayingList().end());
}

void UiTransition::SetPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  playingCount_ += playing ? 1 : -1;
  if (playing) PlayingList().push_back(this);
  else std::erase(PlayingList(), this);
}

void UiTransition::Play(std::function<void()> onComplete) {
  onComplete_ = std::move(onComplete);
  SetPlaying(true);
  time_ = 0;
  Apply(0);
  if (totalDuration() <= 0) Stop(true);
}

void UiTransition::Stop(bool complete) {
  if (!playing_) return;
  SetPlaying(false);
  if (!complete) {
    onComplete_ = nullptr;
    return;
  }
  Apply(totalDuration());
  auto cb = std::move(onComplete_);
  onComplete_ = nullptr;
  if (cb) (void)CallOut(NoOwner{}, "UiTransition onComplete", cb);
}

void UiTransition::Advance(float dt) {
  if (!playing_) return;
  time_ += dt;
  if (time_ >= totalDuration()) return Stop(true);
  Apply(time_);
}

void UiTransition::Apply(float time) {
  if (!owner) return;
  for (auto& k : tracks_) {
    UiObject* target = k.target.empty() ? owner : owner->GetChild(k.target);
    if (!target) continue;
    float f = k.duration <= 0 ? (time >= k.delay ? 1.f : 0.f) : std::clamp((time - k.delay) / k.duration, 0.f, 1.f);
    float v = k.from + (k.to - k.from) * f;
    switch (k.property) {
      case Property::Alpha: target->SetAlpha(v); break;
      case Property::X: target->SetX(v); break;
      case Property::Y: target->SetY(v); break;
      case Property::Width: target->SetWidth(v); break;
      case Property::Height: target->SetHeight(v); break;
    }
  }
}

}  // namespace shell
