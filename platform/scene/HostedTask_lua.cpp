#include "platform/lua/Lua.h"
#include "platform/scene/HostedTask.h"

namespace shell {

LUMORA_LUA_BINDING(HostedTask) {
  lua::Class<HostedTask>("HostedTask", "A resumable operation running on a host component; poll it to wait")
      .Property("IsRunning", &HostedTask::IsRunning)
      .Property("IsDone", &HostedTask::IsDone, "True once the task finished or was stopped")
      .Property("host", &HostedTask::host, "The host component, or nil once destroyed")
      .Method("Stop", &HostedTask::Stop, "Ends the task; nothing more of it runs");
}

}  // namespace shell
