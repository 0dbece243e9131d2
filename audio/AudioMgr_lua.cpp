#include "audio/AudioMgr.h"
#include "platform/lua/Lua.h"

namespace shell::Lumora {

LUMORA_LUA_BINDING(AudioMgr) {
  using Self = AudioMgr;
  lua::Class<AudioMgr>("AudioMgr", "Music and sound events, volumes and banks of the event audio")
      .Namespace("Lumora")
      .Base<Component>()
      .Static("GetInstance", &AudioMgr::GetInstance, "The live facade, or nil")
      .Property("AudioExtend", &AudioMgr::AudioExtend, "The music and sound players")
      .Method("PlayMusic", &AudioMgr::PlayMusic, "(path) Loops the music event; returns the music id")
      .Method("StopMusic", static_cast<void (Self::*)(int32_t)>(&Self::StopMusic), "(musicId)")
      .Method("StopMusic", static_cast<void (Self::*)(const std::string&)>(&Self::StopMusic), "(eventName) No effect")
      .Method("PauseMusic", static_cast<void (Self::*)(int32_t)>(&Self::PauseMusic), "(musicId)")
      .Method("PauseMusic", static_cast<void (Self::*)()>(&Self::PauseMusic), "Pauses the helper's emitter (none)")
      .Method("ResumeMusic", static_cast<void (Self::*)(int32_t)>(&Self::ResumeMusic), "(musicId)")
      .Method("ResumeMusic", static_cast<void (Self::*)()>(&Self::ResumeMusic), "No effect")
      .Method("PauseAllMusic", &AudioMgr::PauseAllMusic)
      .Method("ResumeAllMusic", &AudioMgr::ResumeAllMusic)
      .Method("PlaySound", &AudioMgr::PlaySound, "(path) Plays a sound event; returns the sound id")
      .Method("StopSound", static_cast<void (Self::*)(int32_t)>(&Self::StopSound), "(soundId)")
      .Method("StopSound", static_cast<void (Self::*)(const std::string&)>(&Self::StopSound), "(clipName) No effect")
      .Method("PauseAllSound", &AudioMgr::PauseAllSound)
      .Method("ResumeAllSound", &AudioMgr::ResumeAllSound)
      .Method("AudioSuspend", &AudioMgr::AudioSuspend, "Pauses all music, then all sounds")
      .Method("AudioResume", &AudioMgr::AudioResume, "Resumes all music, then all sounds")
      .Method("StopAllSound", &AudioMgr::StopAllSound, "Stops all music, then all sounds")
      .Method("SetGameVolume", &AudioMgr::SetGameVolume, "(paramName, value) Sets a global parameter")
      .Method("SetParameter", static_cast<void (Self::*)(const std::string&, float)>(&Self::SetParameter),
              "(name, value) Sets a global parameter")
      .Method("SetParameter", static_cast<void (Self::*)(const std::string&, const std::string&)>(&Self::SetParameter),
              "(name, label) Sets a global parameter by its label")
      .Method("SetMusicVolume", &AudioMgr::SetMusicVolume, "(rtpcId, volume) Sets the parameter musicVolume")
      .Method("SetSoundVolume", &AudioMgr::SetSoundVolume, "(volume) Sets soundVolume and the volume of bus:/Sound")
      .Method("LoadBank", static_cast<void (Self::*)(const std::string&, bool)>(&Self::LoadBank),
              "(bankName, isdyna) Loads a bank from the resource areas")
      .Method("LoadBank", static_cast<void (Self::*)(const std::string&, bool, bool)>(&Self::LoadBank),
              "(bankName, decodeBank, saveDecodedBank) No effect")
      .Method("UnloadBank", &AudioMgr::UnloadBank, "(bankName) No effect")
      .Method("CleanAudios", &AudioMgr::CleanAudios)
      .Method("PlayVoice", static_cast<void (Self::*)(int32_t)>(&Self::PlayVoice), "(eventId) No effect")
      .Method("PlayVoice", static_cast<void (Self::*)(const std::string&)>(&Self::PlayVoice), "(eventName) No effect")
      .Method("PauseAndDelayPlayMusic", &AudioMgr::PauseAndDelayPlayMusic, "(delay) No effect")
      .Method("SetCurrentLanguage", &AudioMgr::SetCurrentLanguage, "(lang) No effect")
      .Method("RefreshEmitterPositions", &AudioMgr::RefreshEmitterPositions, "No effect");
}

}  // namespace shell::Lumora
