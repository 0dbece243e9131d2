#pragma once
// The launcher's entry component: fixes the start-up settings, brings up the loading screen,
// the SDK and the crash reporters, runs the update check and hands over to the game root.
// It hosts the update's resumable tasks. One per process; main thread only.
#include "platform/base/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

namespace shell {

class Main : public Component {
 public:
  static constexpr int kTargetFrameRate = 35;
  static constexpr float kDesignWidth = 1080;
  static constexpr float kDesignHeight = 1920;

  // The live launcher component, set when it starts; a handle, so it reads as null once the
  // component is destroyed. Scripts may set it.
  static inline Ref<Main> Instance;
  // Sets Instance and makes the component the host of the launcher's tasks.
  static void SetInstance(Main* main);
  static inline bool _isRestarted = false;
  static bool Restarted() { return _isRestarted; }

  bool isRestart = false;
  Rect sArea{};
  Ref<Component> luaBehaviour;
  bool isFinishHotUpdate = false;
  // UI content scale for the design resolution, as last computed by setScreenMatch.
  float contentScale = 1.0f;

  Main();
  void Start() override;
  void OnDestroy() override;

  void InitMain();
  void StartCheckUpdate();
  void GotoGame();
  void FinishHotUpdate();
  void setScreenMatch();

  // The soft restart. Restart runs executeRestart on this component's timer with no delay:
  // on a later frame, never inside the caller (a script function returns before its
  // environment goes). executeRestart tears the game down in a fixed order (stopping time
  // and this component's tasks, destroying the game root and the script components, the
  // pools, the UI's tweens and stage, the event bus), disposes every bundle, recreates the
  // Lua environment and builds a new UI stage; 0.2 s after time resumes the update check
  // runs again. Throws lua::Error when called while Lua code runs (scripts reach it only
  // through a deferral, as Restart does).
  void Restart();
  void executeRestart();

 private:
  Task StartupTask();
  void doStartGame();
  void DelayCheckUpdate();
};

}  // namespace shell
