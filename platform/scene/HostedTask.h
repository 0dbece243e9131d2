#pragma once
// A resumable task started on a host component, as its starter holds it: whether it still
// runs, and a way to stop it. Stopping the host's tasks or destroying the host ends it too,
// and the handle then reads as done. Main thread only.
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/scene/Task.h"

namespace shell {

class HostedTask {
 public:
  HostedTask() = default;
  // Starts `task` on `host` (it runs at once up to its first wait). Throws
  // std::invalid_argument for a null host and std::runtime_error when the host cannot run
  // tasks now (inactive, being destroyed, no engine).
  static HostedTask Start(Component* host, Task task);

  bool IsRunning() const;
  bool IsDone() const { return !IsRunning(); }
  // Ends the task where it waits; nothing more of it runs. Harmless once it is done.
  void Stop();
  // The host, or null once it is destroyed.
  Component* host() const { return host_.Get(); }

 private:
  Ref<Component> host_;
  TaskHandle handle_;
};

}  // namespace shell
