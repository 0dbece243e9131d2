#include "platform/scene/SceneObject.h"

#include <stdexcept>

#include "platform/base/EngineLog.h"
#include "platform/scene/Engine.h"
#include "platform/scene/TaskScheduler.h"

namespace shell {

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}

SceneObject::~SceneObject() {
  // Children and components go without callbacks here; Engine::DestroyObjectNow runs those.
  children_.clear();
  components_.clear();
}

SceneObject* SceneObject::Create(std::string name) {
  Engine* engine = Engine::Current();
  if (!engine) throw std::logic_error("SceneObject::Create needs a running engine");
  auto obj = std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
  SceneObject* raw = obj.get();
  engine->roots_.push_back(std::move(obj));
  raw->transform_ = raw->AddComponent<Transform>();
  return raw;
}

Component* SceneObject::AttachComponent(std::unique_ptr<Component> component, uint32_t callbacks) {
  Engine* engine = Engine::Current();
  if (!engine) throw std::logic_error("AddComponent needs a running engine");
  if (destroying_) throw std::logic_error("AddComponent on a destroyed scene object");
  Component* c = component.get();
  c->owner_ = this;
  c->callbacks_ = callbacks;
  components_.push_back(std::move(component));
  engine->RegisterComponent(c);
  if (activeInHierarchy_) {
    Ref<Component> ref(c);
    c->awoken_ = true;
    c->Awake();
    if (ref && c->enabled_ && !c->enabledCalled_ && c->owner_->activeInHierarchy_) {
      c->enabledCalled_ = true;
      c->OnEnable();
    }
    return ref.Get();
  }
  return c;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active || destroying_) return;
  activeSelf_ = active;
  std::vector<Ref<Component>> changed;
  RecomputeActive(changed);
  ApplyActiveChanges(changed);
}

void SceneObject::RecomputeActive(std::vector<Ref<Component>>& changed) {
  bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
  bool flipped = now != activeInHierarchy_;
  activeInHierarchy_ = now;
  if (flipped)
    for (auto& c : components_) changed.emplace_back(c.get());
  for (auto& child : children_) child->RecomputeActive(changed);
}

void SceneObject::ApplyActiveChanges(const std::vector<Ref<Component>>& changed) {
  for (const Ref<Component>& ref : changed) {
    Component* c = ref.Get();
    if (!c || c->destroying_) continue;
    if (c->owner_->activeInHierarchy_) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        if (!ref) continue;
      }
      if (c->enabled_ && !c->enabledCalled_ && c->owner_->activeInHierarchy_) {
        c->enabledCalled_ = true;
        c->OnEnable();
      }
    } else {
      // Deactivation stops the tasks hosted on the object's components.
      if (Engine* e = Engine::Current()) e->tasks().StopAll(c);
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
    }
  }
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
  if (parent == parent_ || destroying_) return;
  for (SceneObject* p = parent; p; p = p->parent_)
    if (p == this) throw std::invalid_argument("SetParent would make a scene object its own ancestor");
  Engine* engine = Engine::Current();
  Vector3 pos = transform_->position();
  Quaternion rot = transform_->rotation();
  Vector3 scale = transform_->lossyScale();

  std::unique_ptr<SceneObject> self;
  if (parent_) {
    auto& siblings = parent_->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
      if (it->get() == this) {
        self = std::move(*it);
        siblings.erase(it);
        break;
      }
  } else {
    self = engine->DetachRoot(this);
  }
  parent_ = parent;
  if (parent)
    parent->children_.push_back(std::move(self));
  else
    engine->roots_.push_back(std::move(self));

  if (worldPositionStays) {
    transform_->SetPosition(pos);
    transform_->SetRotation(rot);
    Vector3 parentScale = parent ? parent->transform_->lossyScale() : Vector3::One();
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    transform_->SetLocalScale({div(scale.x, parentScale.x), div(scale.y, parentScale.y), div(scale.z, parentScale.z)});
  }
  std::vector<Ref<Component>> changed;
  RecomputeActive(changed);
  ApplyActiveChanges(changed);
}

// Copies `from` below `into` (null: as an inactive root, activated by Clone at the end).
SceneObject* SceneObject::CopyTree(const SceneObject& from, SceneObject* into) {
  SceneObject* copy = SceneObject::Create(from.name());
  if (!into) copy->SetActive(false);
  else copy->SetParent(into, false);
  copy->SetLayer(from.layer());
  const Transform* t = from.transform();
  copy->transform()->SetLocalPosition(t->localPosition());
  copy->transform()->SetLocalRotation(t->localRotation());
  copy->transform()->SetLocalScale(t->localScale());
  for (const auto& c : from.components())
    if (c.get() != t && !c->IsDestroying())
      if (auto made = c->CloneComponent()) {
        made->SetEnabled(c->enabled());
        copy->AttachComponent(std::move(made), c->callbacks_);
      }
  for (size_t i = 0; i < from.childCount(); ++i)
    if (const SceneObject* child = from.GetChild(i); !child->IsDestroying()) CopyTree(*child, copy);
  if (into && !from.activeSelf()) copy->SetActive(false);
  return copy;
}

SceneObject* SceneObject::Clone(const SceneObject& original, SceneObject* parent) {
  SceneObject* copy = CopyTree(original, nullptr);
  if (parent) copy->SetParent(parent, false);
  if (original.activeSelf()) copy->SetActive(true);
  return copy;
}

SceneObject* SceneObject::GetChild(size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* node = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty()) continue;
    const SceneObject* next = nullptr;
    for (auto& child : node->children_)
      if (!child->destroying_ && child->name_ == part) {
        next = child.get();
        break;
      }
    if (!next) return nullptr;
    node = next;
  }
  return node == this ? nullptr : const_cast<SceneObject*>(node);
}

SceneObject* SceneObject::FindInScene(std::string_view path) {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  for (auto& root : engine->roots_) {
    if (root->destroying_ || !root->activeInHierarchy_ || root->name_ != rootName) continue;
    if (slash == std::string_view::npos) return root.get();
    SceneObject* found = root->Find(path.substr(slash + 1));
    if (found && found->activeInHierarchy_) return found;
  }
  return nullptr;
}

void SceneObject::DontDestroyOnLoad(SceneObject* object) {
  if (!object) return;
  SceneObject* root = object;
  while (root->parent_) root = root->parent_;
  root->dontDestroyOnLoad_ = true;
}

void SceneObject::Destroy(Object* object) {
  Engine* engine = Engine::Current();
  if (!engine || !object) return;
  if (auto* obj = dynamic_cast<SceneObject*>(object)) {
    engine->ScheduleDestroy(obj);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    engine->ScheduleDestroy(c);
  }
}

void SceneObject::DestroyImmediate(Object* object) {
  Engine* engine = Engine::Current();
  if (!engine || !object) return;
  if (auto* obj = dynamic_cast<SceneObject*>(object)) {
    engine->DestroyObjectNow(obj);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    engine->DestroyComponentNow(c);
  }
}

void SceneObject::MarkDestroying() {
  destroying_ = true;
  for (auto& c : components_) c->destroying_ = true;
  for (auto& child : children_) child->MarkDestroying();
}

void SceneObject::CollectComponents(std::vector<Ref<Component>>& out) const {
  for (auto& c : components_) out.emplace_back(c.get());
  for (auto& child : children_) child->CollectComponents(out);
}

}  // namespace shell
