#include "platform/scene/HostedTask.h"

#include <stdexcept>

#include "platform/scene/Engine.h"
#include "platform/scene/TaskScheduler.h"

namespace shell {

HostedTask HostedTask::Start(Component* host, Task task) {
  if (!host) throw std::invalid_argument("a task needs a host component");
  if (!host->CanStartTasks())
    throw std::runtime_error("the host component '" + host->name() + "' cannot run tasks (inactive or being destroyed)");
  HostedTask started;
  started.host_ = host;
  started.handle_ = host->StartTask(std::move(task));
  return started;
}

bool HostedTask::IsRunning() const {
  Engine* e = Engine::Current();
  return e && handle_ && host_.Get() && e->tasks().IsRunning(handle_);
}

void HostedTask::Stop() {
  if (Component* h = host_.Get(); h && handle_) h->StopTask(handle_);
}

}  // namespace shell
