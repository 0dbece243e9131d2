#pragma once
// The scripts' facade over the event audio: music and sound events by path with play ids,
// pause and stop, global volume parameters and buses, and bank loading from the resource
// areas. Several operations exist for the scripts' sake and do nothing. A scene component
// that records itself as Instance when created; main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "audio/FmodAudioExtend.h"
#include "platform/scene/Component.h"

namespace shell::Lumora {

using LumoraEngine::ThirdPart::FMod::FmodExtend::FmodAudioExtend;

class AudioMgr : public Component {
 public:
  static AudioMgr* GetInstance() { return Instance.Get(); }
  static inline Ref<AudioMgr> Instance;

  // The middleware's folder of banks packaged with the application (the in-app area).
  static constexpr const char* kInPackageBankFolder = "app:";

  std::map<std::string, std::string> audiosFullPathAndFileNameMap;

  // Created on first use; owned by this facade.
  FmodAudioExtend* AudioExtend();

  int32_t PlayMusic(const std::string& path);
  void StopMusic(int32_t musicId);
  void PauseMusic(int32_t musicId);
  void ResumeMusic(int32_t musicId);
  void PauseAllMusic();
  void ResumeAllMusic();
  int32_t PlaySound(const std::string& path);
  void StopSound(int32_t soundId);
  void PauseAllSound();
  void ResumeAllSound();
  void AudioSuspend();
  void AudioResume();
  void StopAllSound();
  void SetGameVolume(const std::string& paramName, float value);
  void SetParameter(const std::string& name, float value);
  void SetParameter(const std::string& name, const std::string& label);
  void SetMusicVolume(int32_t rtpcId, float volume);
  void SetSoundVolume(float volume);
  // Loads the bank from soundbanks/ (dynamicres/soundbanks/ when isdyna) of the bundles
  // folder, the document copy first.
  void LoadBank(const std::string& bankName, bool isdyna);
  void CleanAudios() { audiosFullPathAndFileNameMap.clear(); }
  // Pauses the helper's event emitter, which no operation creates: nothing to pause.
  void PauseMusic();

  // No effect (kept for the scripts).
  void StopMusic(const std::string& /*eventName*/) {}
  void PlayVoice(const std::string& /*eventName*/) {}
  void PlayVoice(int32_t /*eventId*/) {}
  void ResumeMusic() {}
  void PauseAndDelayPlayMusic(float /*delay*/) {}
  void StopSound(const std::string& /*clipName*/) {}
  void LoadBank(const std::string& /*bankName*/, bool /*decodeBank*/, bool /*saveDecodedBank*/) {}
  void UnloadBank(const std::string& /*bankName*/) {}
  void SetCurrentLanguage(const std::string& /*lang*/) {}
  void RefreshEmitterPositions() {}

  void Awake() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<FmodAudioExtend> audioExtend;
};

}  // namespace shell::Lumora
