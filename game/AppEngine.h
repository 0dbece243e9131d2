#pragma once
// A generic module host: a component that, one frame after it is made through New, runs an
// optional application entry's tasks around the start-up tasks of its modules, one module
// after the other, and shows the frame-rate overlay in debug builds. Main thread only.
#include <memory>
#include <vector>

#include "game/FpsWatcher.h"
#include "platform/scene/Component.h"
#include "platform/scene/Task.h"

namespace shell {

class SceneObject;

class IModuleInitable {
 public:
  virtual ~IModuleInitable() = default;
  // The module's start-up, run to its end before the next module starts.
  virtual Task Init() = 0;
  virtual float InitProgress() const = 0;
};

class IAppEntry {
 public:
  virtual ~IAppEntry() = default;
  virtual Task OnBeforeInit() = 0;
  virtual Task OnGameStart() = 0;
};

class AppEngine : public Component {
 public:
  static inline bool IsDebugBuild = false;
  static inline std::unique_ptr<FpsWatcher> RenderWatcher;  // made by the first debug frame
  static inline bool IsRootUser = false;
  static inline AppEngine* EngineInstance = nullptr;

  // Adds a host to `gameObjectToAttach`. The entry and the modules are not owned and must
  // outlive the start-up. Null object or module list: "Assert Failed! ..." logged and
  // AssertError thrown.
  static AppEngine* New(SceneObject* gameObjectToAttach, IAppEntry* entry, std::vector<IModuleInitable*>* modules);
  // The write-access probe of the document area: true when a fresh file could be created,
  // written, closed and deleted.
  static bool ProbeWriteAccess();

  bool ShowFps = false;
  std::vector<IModuleInitable*> GameModules;
  bool IsInited = false;
  bool _isNewByStatic = false;
  IAppEntry* AppEntry = nullptr;

  ~AppEngine() override;
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  Task StartUp();
  Task RunModules();
};

}  // namespace shell
