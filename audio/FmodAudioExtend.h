#pragma once
// Music and sound players over the event audio: one music player and the list of players
// used for sounds, with numeric play ids and music ducking. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/FmodBehaviour.h"

namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend {

// Held by shared_ptr where ducking is used, so a sound that ends after its owner is gone
// restores nothing.
class FmodAudioExtend : public std::enable_shared_from_this<FmodAudioExtend> {
 public:
  std::vector<Ref<FmodBehaviour>> soundCaches;
  float reduceMusic = 0;
  Ref<FmodBehaviour> musicFmod;
  float musicVolume = 1;
  float soundVolume = 1;
  float lastMusicVolume = 1;  // kept, unused
  bool musicMute = false;     // kept, unused
  float lastSoundVolume = 1;  // kept, unused
  bool soundMute = false;     // kept, unused

  // The music player; the first free player of the cache becomes it and stays it.
  FmodBehaviour* MusicFmod();
  float MusicVolume() const { return musicVolume; }

  int32_t PlayMusic(const std::string& path, bool isLoop, float delay);
  bool PauseMusic(int32_t musicId, bool pause);
  bool PauseAllMusic(bool pause);
  bool StopMusic(int32_t musicId);
  bool StopAllMusic();
  int32_t PlaySound(const std::string& path, bool isReduceMusic, bool mutex);
  void StopCurPlaySound(const std::string& path);
  bool PauseAllSound(bool pause);
  bool StopSound(int32_t soundId);
  bool StopAllSound();
  bool PauseAllAudio(bool pause);
  bool StopAllAudio();
  FmodBehaviour* GetOrCreateFreeFmodBehaviour();
  void OnReduceMusic(FmodBehaviour* fmodBehaviour);
};

}  // namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend
