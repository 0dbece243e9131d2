#pragma once
// Single-instance scene components: Instance is the first component of the type found
// among the active scene objects, or else one added to a new object named "MonoSingleton".
// The instance is cached and looked up again only once its object is gone. Main thread only.
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"

namespace shell::GameEngine {

template <class T>
class MonoSingleton : public Component {
 public:
  static T* Instance() {
    if (T* t = instance_.Get(); t && !t->IsDestroying()) return t;
    instance_ = Find();
    if (!instance_) instance_ = SceneObject::Create("MonoSingleton")->template AddComponent<T>();
    return instance_.Get();
  }
  // The cached instance, without creating one.
  static T* Existing() { return instance_.Get(); }

 private:
  static T* Find() {
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    for (auto& root : e->roots())
      if (!root->IsDestroying())
        if (T* t = root->template GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  static inline Ref<T> instance_;
};

}  // namespace shell::GameEngine
