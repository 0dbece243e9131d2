#pragma once
// The two components that host long-running script-facing tasks: the launcher's entry
// component while the game starts and updates, and the game root once the game runs.
// They register themselves here, so the subsystems below them (audio, cutscenes,
// background downloads) can start tasks on them without depending on them. Main thread only.
#include <functional>

#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

namespace shell {

class TaskHosts {
 public:
  // The launcher's entry component, or null when none is alive.
  static Component* Launcher() { return launcher_.Get(); }
  static void SetLauncher(Component* host) { launcher_ = host; }
  // The game root component, or null before the game starts and after it is torn down.
  static Component* GameRoot() { return gameRoot_.Get(); }
  static void SetGameRoot(Component* host) { gameRoot_ = host; }
  // True while the launcher tears the game down for a restart; script components then skip
  // their per-frame calls. The launcher installs the query; false until then.
  static bool IsRestarting() { return restartQuery_ && restartQuery_(); }
  static void SetRestartQuery(std::function<bool()> query) { restartQuery_ = std::move(query); }

 private:
  static inline Ref<Component> launcher_;
  static inline Ref<Component> gameRoot_;
  static inline std::function<bool()> restartQuery_;
};

}  // namespace shell
