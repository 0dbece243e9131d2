#include "platform/scene/Component.h"

#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"

namespace shell {

Component::~Component() {
  if (Engine* e = Engine::Current()) {
    e->tasks().StopAll(this);
    e->tasks().CancelTimers(this);
  }
}

Transform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

const std::string& Component::name() const {
  static const std::string empty;
  return owner_ ? owner_->name() : empty;
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroying_ && owner_ && owner_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (destroying_ || !owner_ || !owner_->activeInHierarchy()) return;
  if (enabled && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

bool Component::CanStartTasks() const {
  return Engine::Current() && !destroying_ && owner_ && owner_->activeInHierarchy();
}

TaskHandle Component::StartTask(Task task) {
  if (!CanStartTasks()) return {};
  return Engine::Current()->tasks().Start(this, std::move(task));
}

void Component::StopTask(TaskHandle handle) {
  if (Engine* e = Engine::Current()) e->tasks().Stop(handle);
}

void Component::StopAllTasks() {
  if (Engine* e = Engine::Current()) e->tasks().StopAll(this);
}

TimerHandle Component::Invoke(std::function<void()> callback, double delaySeconds) {
  Engine* e = Engine::Current();
  if (!e || destroying_) return {};
  return e->tasks().AddTimer(this, std::move(callback), delaySeconds);
}

void Component::CancelInvoke(TimerHandle handle) {
  if (Engine* e = Engine::Current()) e->tasks().CancelTimer(handle);
}

void Component::CancelAllInvokes() {
  if (Engine* e = Engine::Current()) e->tasks().CancelTimers(this);
}

}  // namespace shell
