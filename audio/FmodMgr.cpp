#include "audio/FmodMgr.h"

#include <memory>

#include "platform/audio/EventSystem.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"

namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend {
namespace {
FmodMgr* g_unplaced = nullptr;  // the helper made on first use; lives as long as the process
}

FmodMgr* FmodMgr::Instance() {
  if (FmodMgr* m = instance_.Get()) return m;
  if (!g_unplaced) g_unplaced = new FmodMgr;
  instance_ = g_unplaced;
  return g_unplaced;
}

void FmodMgr::Awake() {
  FmodMgr* current = instance_.Get();
  if (current && current != this && current->sceneObject()) {
    SceneObject::Destroy(sceneObject());  // a later duplicate
    return;
  }
  instance_ = this;
  if (sceneObject() && !sceneObject()->parent()) SceneObject::DontDestroyOnLoad(sceneObject());
}

void FmodMgr::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

void FmodMgr::SetGlobalParameter(const std::string& name, float value) {
  if (!EventSystem::Instance().SetParameter(name, value))
    EngineLog::Write(LogType::Warning, "no global audio parameter " + name);
}

void FmodMgr::SetGlobalParameterByLabel(const std::string& name, const std::string& label) {
  if (!EventSystem::Instance().SetParameterByLabel(name, label))
    EngineLog::Write(LogType::Warning, "no global audio parameter " + name + " with label " + label);
}

void FmodMgr::SetBusVolume(const std::string& path, float volume) {
  if (!EventSystem::Instance().SetBusVolume(path, volume)) EngineLog::Write(LogType::Warning, "no audio bus " + path);
}

}  // namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend
