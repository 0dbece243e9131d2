#include "audio/AudioMgr.h"

#include <optional>
#include <stdexcept>

#include "audio/FmodMgr.h"
#include "engine/Log.h"
#include "platform/audio/EventSystem.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "resources/KResourceModule.h"

namespace shell::Lumora {
namespace {

using LumoraEngine::ThirdPart::FMod::FmodExtend::FmodMgr;

// Bank files: "app:/<relative>" from the in-app area (which may be a package file), any
// other path from the file system.
std::optional<std::vector<uint8_t>> ReadBank(const std::string& path) {
  const std::string prefix = std::string(AudioMgr::kInPackageBankFolder) + "/";
  try {
    if (path.starts_with(prefix)) {
      const std::string rel = path.substr(prefix.size());
      if (!KResourceModule::IsStreamingAssetsExists(rel)) return std::nullopt;
      return KResourceModule::LoadSyncFromStreamingAssets(rel);
    }
    if (path.empty() || path.front() != '/') return std::nullopt;  // no bank folder was found
    return KResourceModule::ReadAllBytes(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void AudioMgr::Awake() {
  Instance = this;
  EventSystem::Instance().SetFileReader(ReadBank);
}

void AudioMgr::OnDestroy() {
  if (Instance.Get() == this) Instance.Reset();
}

FmodAudioExtend* AudioMgr::AudioExtend() {
  if (!audioExtend) audioExtend = std::make_shared<FmodAudioExtend>();
  return audioExtend.get();
}

int32_t AudioMgr::PlayMusic(const std::string& path) { return AudioExtend()->PlayMusic(path, true, 0); }
void AudioMgr::StopMusic(int32_t musicId) { AudioExtend()->StopMusic(musicId); }
void AudioMgr::PauseMusic(int32_t musicId) { AudioExtend()->PauseMusic(musicId, true); }
void AudioMgr::ResumeMusic(int32_t musicId) { AudioExtend()->PauseMusic(musicId, false); }
void AudioMgr::PauseAllMusic() { AudioExtend()->PauseAllMusic(true); }
void AudioMgr::ResumeAllMusic() { AudioExtend()->PauseAllMusic(false); }
int32_t AudioMgr::PlaySound(const std::string& path) { return AudioExtend()->PlaySound(path, false, false); }
void AudioMgr::StopSound(int32_t soundId) { AudioExtend()->StopSound(soundId); }
void AudioMgr::PauseAllSound() { AudioExtend()->PauseAllSound(true); }
void AudioMgr::ResumeAllSound() { AudioExtend()->PauseAllSound(false); }

void AudioMgr::AudioSuspend() {
  AudioExtend()->PauseAllMusic(true);
  AudioExtend()->PauseAllSound(true);
}

void AudioMgr::AudioResume() {
  AudioExtend()->PauseAllMusic(false);
  AudioExtend()->PauseAllSound(false);
}

void AudioMgr::StopAllSound() {
  AudioExtend()->StopAllMusic();
  AudioExtend()->StopAllSound();
}

void AudioMgr::SetGameVolume(const std::string& paramName, float value) {
  FmodMgr::Instance()->SetGlobalParameter(paramName, value);
}

void AudioMgr::SetParameter(const std::string& name, float value) { FmodMgr::Instance()->SetGlobalParameter(name, value); }

void AudioMgr::SetParameter(const std::string& name, const std::string& label) {
  FmodMgr::Instance()->SetGlobalParameterByLabel(name, label);
}

void AudioMgr::SetMusicVolume(int32_t /*rtpcId*/, float volume) {
  FmodMgr::Instance()->SetGlobalParameter("musicVolume", volume);
}

void AudioMgr::SetSoundVolume(float volume) {
  FmodMgr::Instance()->SetGlobalParameter("soundVolume", volume);
  FmodMgr::Instance()->SetBusVolume(FmodMgr::SOUND_BUS_NAME, volume);
}

void AudioMgr::PauseMusic() { FmodMgr::Instance()->PauseEmitter(); }

void AudioMgr::LoadBank(const std::string& bankName, bool isdyna) {
  KResourceModule::Instance();  // the resource paths, on first use
  const std::string folder = KResourceModule::BundlesPathRelative + (isdyna ? "dynamicres/soundbanks" : "soundbanks");
  const std::string relPath = folder + "/" + bankName + ".bank";
  Log::Debug("relPath: {0}", relPath);
  std::optional<std::string> fullPath;
  const GetResourceFullPathType type = KResourceModule::GetResourceFullPath(relPath, false, fullPath, false);
  const std::string full = fullPath.value_or("");
  EngineLog::Write(LogType::Log, "fullPath=:" + full);
  Log::Debug("fullPath: {0}", full);
  std::string bankPath;
  if (type == GetResourceFullPathType::InApp)
    bankPath = std::string(kInPackageBankFolder) + "/" + folder;
  else if (type == GetResourceFullPathType::InDocument)
    bankPath = Application::persistentDataPath().string() + "/" + folder;
  EngineLog::Write(LogType::Log, "bankPath=" + bankPath);
  EngineLog::Write(LogType::Log, "bankName=" + bankName);
  EventSystem::Instance().LoadBank(bankName, bankPath);
}

}  // namespace shell::Lumora
