#pragma once
// The first scene of a packaged game as `run` and `dev` start it: the SDK bootstrap, the
// network facade and the launcher component on one scene object. Main thread only.
#include <functional>

#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"

namespace shell::app {

// Creates the scene object "Main" with its three components and starts the Java host in the
// background (the SDK bootstrap needs it soon). Returns the scene object.
SceneObject* StartLauncherScene();

// Calls `entered` on the first frame after which the launcher has handed over to the game
// (the game root exists under `root`), and again after each later hand-over (a restart).
// Returns the frame hook's id.
int WatchGameEntry(Engine& engine, SceneObject* root, std::function<void(int entry)> entered);

}  // namespace shell::app
