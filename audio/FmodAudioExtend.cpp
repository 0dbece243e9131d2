#include "audio/FmodAudioExtend.h"

#include <algorithm>

namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend {

FmodBehaviour* FmodAudioExtend::MusicFmod() {
  if (!musicFmod) musicFmod = FmodBehaviourListCache::Get();
  return musicFmod.Get();
}

int32_t FmodAudioExtend::PlayMusic(const std::string& path, bool isLoop, float delay) {
  FmodBehaviour* music = MusicFmod();
  music->InitData(path, isLoop, delay);
  music->SetVolume(musicVolume);
  return music->Uuid;
}

bool FmodAudioExtend::PauseMusic(int32_t musicId, bool pause) {
  FmodBehaviour* music = MusicFmod();
  if (music->Uuid == musicId) music->SetPaused(pause);
  return true;
}

bool FmodAudioExtend::PauseAllMusic(bool pause) {
  MusicFmod()->SetPaused(pause);
  return true;
}

bool FmodAudioExtend::StopMusic(int32_t musicId) {
  FmodBehaviour* music = MusicFmod();
  if (music->Uuid == musicId) music->Stop();
  return true;
}

bool FmodAudioExtend::StopAllMusic() {
  MusicFmod()->Stop();
  return true;
}

FmodBehaviour* FmodAudioExtend::GetOrCreateFreeFmodBehaviour() {
  FmodBehaviour* player = FmodBehaviourListCache::Get();
  if (std::find(soundCaches.begin(), soundCaches.end(), Ref<FmodBehaviour>(player)) == soundCaches.end())
    soundCaches.emplace_back(player);
  return player;
}

void FmodAudioExtend::StopCurPlaySound(const std::string& path) {
  for (auto& ref : soundCaches)
    if (FmodBehaviour* p = ref.Get(); p && !p->IsFree() && p->audioId == path) p->Stop();
}

int32_t FmodAudioExtend::PlaySound(const std::string& path, bool isReduceMusic, bool mutex) {
  if (mutex) StopCurPlaySound(path);
  FmodBehaviour* player = GetOrCreateFreeFmodBehaviour();
  player->InitData(path, false, 0);
  player->SetVolume(soundVolume);
  player->playFinishCallBack = nullptr;
  if (isReduceMusic) OnReduceMusic(player);
  return player->Uuid;
}

void FmodAudioExtend::OnReduceMusic(FmodBehaviour* fmodBehaviour) {
  FmodBehaviour* music = MusicFmod();
  music->SetVolume(std::max(musicVolume - reduceMusic, 0.f));
  Ref<FmodBehaviour> musicRef(music);
  std::weak_ptr<FmodAudioExtend> self = weak_from_this();
  fmodBehaviour->playFinishCallBack = [self, musicRef] {
    auto owner = self.lock();
    if (FmodBehaviour* m = musicRef.Get(); m && owner) m->SetVolume(owner->musicVolume);
  };
}

bool FmodAudioExtend::PauseAllSound(bool pause) {
  for (auto& ref : soundCaches)
    if (FmodBehaviour* p = ref.Get()) p->SetPaused(pause);
  return true;
}

bool FmodAudioExtend::StopSound(int32_t soundId) {
  for (auto& ref : soundCaches)
    if (FmodBehaviour* p = ref.Get(); p && p->Uuid == soundId) {
      p->Stop();
      return true;
    }
  return false;
}

bool FmodAudioExtend::StopAllSound() {
  for (auto& ref : soundCaches)
    if (FmodBehaviour* p = ref.Get()) p->Stop();
  return true;
}

bool FmodAudioExtend::PauseAllAudio(bool pause) {
  PauseAllMusic(pause);
  return PauseAllSound(pause);
}

bool FmodAudioExtend::StopAllAudio() {
  StopAllMusic();
  return StopAllSound();
}

}  // namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend
