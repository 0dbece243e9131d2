#pragma once
// Scene objects: named nodes of the scene hierarchy carrying a transform and components.
// The scene owns root objects, an object owns its children and components. Destroy() takes
// effect at the end of the frame, DestroyImmediate() at once; either way handles and Ref<>s
// to the object and its components read as null afterwards. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/scene/Transform.h"

namespace shell {

class SceneObject : public Object {
 public:
  // Creates an active root object in the current engine's scene (which owns it).
  static SceneObject* Create(std::string name = "New Object");
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  Transform* transform() { return transform_; }
  const Transform* transform() const { return transform_; }
  bool IsDestroying() const { return destroying_; }

  SceneObject* parent() const { return parent_; }
  // Moves this object under `parent` (null: to the scene root). With worldPositionStays the
  // world position, rotation and scale are kept.
  void SetParent(SceneObject* parent, bool worldPositionStays = true);
  size_t childCount() const { return children_.size(); }
  SceneObject* GetChild(size_t index) const;
  // Finds a descendant by "a/b/c" (names of children, grandchildren, ...); null if absent.
  SceneObject* Find(std::string_view path) const;
  // Finds an active root object by name, or by path below a root ("root/a/b").
  static SceneObject* FindInScene(std::string_view path);

  // A copy of `original` with its children: names, active flags, layers, local placement,
  // and each component whose kind copies itself (Component::CloneComponent), in order and
  // with its enabled flag; other components and objects being destroyed are left out. The
  // copy is built apart and then put under `parent` (null: a scene root) with the original's
  // local placement, so `parent` may lie inside `original`. Awake and OnEnable of the copied
  // components run once the whole copy is in place (when it is active). The scene owns it.
  static SceneObject* Clone(const SceneObject& original, SceneObject* parent = nullptr);

  // Adds a component; Awake runs at once (and OnEnable when the object is active).
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c), ComponentCallbacksOf<T>());
    return raw;
  }
  Component* AttachComponent(std::unique_ptr<Component> component, uint32_t callbacks);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroying_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroying_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then children depth-first. Inactive objects only with includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children_)
      if (auto* t = child->template GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  // This object first, then its parents upwards.
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Marks a root object to survive scene changes (Engine::LoadScene).
  static void DontDestroyOnLoad(SceneObject* object);
  bool survivesSceneChange() const { return dontDestroyOnLoad_; }

  // Destroys a scene object (with its children) or a component at the end of the frame.
  static void Destroy(Object* object);
  // Destroys at once: OnDisable/OnDestroy run now and the memory is released.
  static void DestroyImmediate(Object* object);

 private:
  friend class Engine;
  friend class Component;
  explicit SceneObject(std::string name);
  // Recomputes activeInHierarchy below this object; collects components whose state flipped.
  void RecomputeActive(std::vector<Ref<Component>>& changed);
  void ApplyActiveChanges(const std::vector<Ref<Component>>& changed);
  void MarkDestroying();
  void CollectComponents(std::vector<Ref<Component>>& out) const;
  static SceneObject* CopyTree(const SceneObject& from, SceneObject* into);

  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyingNow_ = false;
  bool destroying_ = false;
  bool dontDestroyOnLoad_ = false;
  int layer_ = 0;
  SceneObject* parent_ = nullptr;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}  // namespace shell
