#pragma once
// Components: behaviour attached to a scene object, with the engine's lifecycle callbacks.
// Order per component: Awake (when added) -> OnEnable -> Start (before its first Update) ->
// FixedUpdate / Update / LateUpdate every frame -> OnDisable -> OnDestroy.
// A component added while a frame runs gets its Start and first Update on the next frame.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/scene/Object.h"
#include "platform/scene/Task.h"

namespace shell {

class SceneObject;
class Transform;

// Which per-frame callbacks a component type overrides; computed when it is added so the
// frame loop only visits components that do something.
enum ComponentCallback : uint32_t {
  kCallUpdate = 1u << 0,
  kCallLateUpdate = 1u << 1,
  kCallFixedUpdate = 1u << 2,
  kCallFocus = 1u << 3,
  kCallPause = 1u << 4,
  kCallAll = 0x1f,
};

struct TimerHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  constexpr bool operator==(const TimerHandle&) const = default;
  explicit constexpr operator bool() const { return index != 0; }
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  SceneObject* sceneObject() const { return owner_; }
  Transform* transform() const;
  const std::string& name() const;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  bool IsDestroying() const { return destroying_; }

  template <class T>
  T* GetComponent() const;

  // Whether StartTask would run a task now (an engine runs, the component is active and not
  // being destroyed).
  bool CanStartTasks() const;
  // Starts a task hosted on this component (runs it at once up to its first wait).
  // Returns a null handle when the component is inactive or being destroyed.
  TaskHandle StartTask(Task task);
  void StopTask(TaskHandle handle);
  // Stops every task hosted on this component, destroying their frames.
  void StopAllTasks();
  // Calls `callback` after `delaySeconds` of scaled time; 0 runs on a later frame, never
  // inside this call. Cancelled when the component is destroyed.
  TimerHandle Invoke(std::function<void()> callback, double delaySeconds);
  void CancelInvoke(TimerHandle handle);
  void CancelAllInvokes();

  // Lifecycle callbacks (called by the engine).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*focus*/) {}
  virtual void OnApplicationPause(bool /*pause*/) {}

 private:
  friend class SceneObject;
  friend class Engine;
  SceneObject* owner_ = nullptr;
  uint32_t callbacks_ = 0;
  bool enabled_ = true;
  bool started_ = false;
  bool awoken_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and OnDisable not yet
  bool destroying_ = false;
  int32_t listIndex_[4] = {-1, -1, -1, -1};  // position in the engine's dispatch lists
};

template <class T>
constexpr uint32_t ComponentCallbacksOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kCallUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kCallLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= kCallFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnApplicationFocus), void (Component::*)(bool)>) m |= kCallFocus;
  if constexpr (!std::is_same_v<decltype(&T::OnApplicationPause), void (Component::*)(bool)>) m |= kCallPause;
  return m;
}

}  // namespace shell
