#include "audio/AudioManager.h"
#include "engine/TaskHosts.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(AudioManager) {
  lua::Class<AudioManager>("AudioManager", "Music, exclusive sounds and pooled sounds from bundled clips")
      .Base<Component>()
      .Static("getInstance", &AudioManager::getInstance, "The live manager, or nil")
      .Property("MusicVolume", &AudioManager::MusicVolume, &AudioManager::SetMusicVolume, "0 to 1")
      .Property("SoundVolume", &AudioManager::SoundVolume, &AudioManager::SetSoundVolume, "0 to 1")
      .Property("MusicMute", &AudioManager::MusicMute, &AudioManager::SetMusicMute)
      .Property("ClipMute", &AudioManager::ClipMute, &AudioManager::SetClipMute)
      .Method("PlayMusic", [](AudioManager& m, const std::string& name) { m.PlayMusic(name); }, "(clipName) Looped")
      .Method("PlayMusic", &AudioManager::PlayMusic, "(clipName, isloop, delay) Delay in whole seconds")
      .Method("PauseMusic", &AudioManager::PauseMusic)
      .Method("PauseAndDelayPlayMusic", &AudioManager::PauseAndDelayPlayMusic, "(delay) Resumes after delay seconds")
      .Method("PlayClip", [](AudioManager& m, const std::string& name) { m.PlayClip(name); }, "(clipName) Exclusive")
      .Method("PlayClip", &AudioManager::PlayClip, "(clipName, order, mutex, delay)")
      .Method("PlayClipRepeat", &AudioManager::PlayClipRepeat, "(clipName, order, mutex, isRepeat, delay)")
      .Method("LoadSound",
              [](AudioManager& m, const std::string& name, AudioSource* auido, bool isloop, float volume, bool mute,
                 float delay, bool mutex) {
                Component* host = TaskHosts::GameRoot();
                if (!host) host = &m;
                host->StartTask(m.LoadSound(name, auido, isloop, volume, mute, delay, mutex));
              },
              "(clipName, auido, isloop, volume, mute, delay, mutex) Loads into the cache and plays; a task of the game")
      .Method("StopSound", &AudioManager::StopSound, "(clipName) Stops a registered pooled sound")
      .Method("CleanAudios", &AudioManager::CleanAudios, "Forgets all cached clips");
}

}  // namespace shell
