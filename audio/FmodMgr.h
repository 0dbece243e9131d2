#pragma once
// Global parameters and buses of the event audio. One helper: made on first use without a
// scene object, or the first one placed in a scene, which survives scene loads and destroys
// later duplicates. Main thread only.
#include <string>

#include "platform/scene/Component.h"

namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend {

class FmodMgr : public Component {
 public:
  static constexpr const char* MUSIC_BUS_NAME = "bus:/Music";
  static constexpr const char* SOUND_BUS_NAME = "bus:/Sound";
  static constexpr const char* VOICE_BUS_NAME = "bus:/Voice";
  static constexpr const char* MASTER_BUS_NAME = "bus:/";

  static FmodMgr* Instance();

  void SetGlobalParameter(const std::string& name, float value);
  void SetGlobalParameterByLabel(const std::string& name, const std::string& label);
  void SetBusVolume(const std::string& path, float volume);
  // Pauses the helper's event emitter; no script-facing operation creates one, so this
  // does nothing.
  void PauseEmitter() {}

  void Awake() override;
  void OnDestroy() override;

 private:
  static inline Ref<FmodMgr> instance_;
};

}  // namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend
