#pragma once
// Clip audio: music on one looping source, exclusive ("mutex") sounds on a shared source and
// overlapping sounds on pooled sources that go back to the pool after their clip's length.
// Clips come from the bundles and stay cached by name. Loads and release timers run as
// tasks of the game root. A scene component reached through getInstance(); main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "audio/AudioPool.h"
#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Component.h"
#include "platform/scene/Task.h"

namespace shell {

class AudioManager : public Component {
 public:
  // The live manager, or null.
  static AudioManager* getInstance() { return audioManager.Get(); }

  float MusicVolume() const { return _musicVolume; }
  void SetMusicVolume(float volume);
  float SoundVolume() const { return _soundVolume; }
  void SetSoundVolume(float volume);
  bool MusicMute() const { return _musicMute; }
  void SetMusicMute(bool mute);
  bool ClipMute() const { return _clipMute; }
  void SetClipMute(bool mute);

  // Plays a clip on the music source after `delay` whole seconds. A clip not cached yet is
  // loaded by a task of the game root first; without a game root that throws
  // std::runtime_error.
  void PlayMusic(const std::string& clipName, bool isloop = true, int32_t delay = 0);
  void PauseMusic();
  // Pauses the music and resumes it after `delay` seconds.
  void PauseAndDelayPlayMusic(float delay);
  // Plays a sound: on the shared source when `mutex`, else on a pooled source (once per
  // name at a time). Same failure as PlayMusic for an uncached clip without a game root.
  void PlayClip(const std::string& clipName, int32_t order = 1000, bool mutex = true, float delay = 0);
  // As PlayClip; with isRepeat the clip may overlap itself. Skips the load silently
  // without a game root.
  void PlayClipRepeat(const std::string& clipName, int32_t order, bool mutex, bool isRepeat, float delay);
  // Loads a clip into the cache and plays it (see PlayClip); a resumable task.
  Task LoadSound(std::string clipName, AudioSource* auido, bool isloop, float volume, bool mute, float delay,
                 bool mutex);
  // Stops the registered pooled sound of that name and returns its source to the pool.
  void StopSound(const std::string& clipName);
  // Forgets all cached clips.
  void CleanAudios() { audios.clear(); }

  void Awake() override;
  void OnDestroy() override;

  // For inspection (tests, tools).
  AudioSource* musicSource() const { return musicAudio.Get(); }
  AudioSource* mutexSource() const { return clipAudio.Get(); }
  size_t IdleSources() const { return audioPool ? audioPool->IdleCount() : 0; }
  bool IsCached(const std::string& clipName) const { return audios.count(clipName) > 0; }
  bool IsRegistered(const std::string& clipName) const { return _playingMutexAudios.count(clipName) > 0; }

 private:
  // One play on a pooled source; the source goes back to the pool once per play.
  struct PooledPlay {
    Ref<AudioSource> source;
    bool returned = false;
  };
  struct Registration {
    Ref<AudioSource> source;
    std::shared_ptr<PooledPlay> play;
  };

  void PlaySound(const std::string& clipName, int32_t order, bool mutex, bool isRepeat, float delay, bool needRoot);
  static void play(AudioSource* source, AudioClip* clip, bool isloop, float volume, bool mute, float delay);
  // Plays on a pooled source, starts its release timer, registers it unless `anonymous`.
  void PlayPooled(const std::string& clipName, AudioClip* clip, float volume, bool mute, float delay, bool anonymous);
  void ReturnToPool(const std::shared_ptr<PooledPlay>& p);
  static Task ReleaseAfter(Ref<AudioManager> self, std::string clipName, std::shared_ptr<PooledPlay> p, float seconds);
  void StartLoad(const std::string& clipName, AudioSource* source, bool isloop, float volume, bool mute, float delay,
                 bool mutex, bool required);
  AudioClip* Cached(const std::string& clipName) const;

  static inline Ref<AudioManager> audioManager;
  Ref<AudioSource> musicAudio;
  Ref<AudioSource> clipAudio;
  std::unique_ptr<AudioPool<AudioSource*>> audioPool;
  std::map<std::string, Ref<AudioClip>> audios;  // null: no bundle provided the name
  std::map<std::string, Registration> _playingMutexAudios;

  float _musicVolume = 1;
  float _soundVolume = 1;
  int32_t _oldOrder = 0;
  bool _musicMute = false;
  bool _clipMute = false;
};

}  // namespace shell
