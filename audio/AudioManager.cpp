#include "audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/TaskHosts.h"
#include "platform/scene/SceneObject.h"
#include "resources/ResMgr.h"

namespace shell {
namespace {

float Clamp01(float v) { return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f); }

Component* GameRoot(const std::string& clipName, bool required) {
  Component* root = TaskHosts::GameRoot();
  if (!root && required) throw std::runtime_error("cannot load audio clip '" + clipName + "': the game has not started");
  return root;
}

}  // namespace

void AudioManager::Awake() {
  audioManager = this;
  musicAudio = sceneObject()->AddComponent<AudioSource>();
  SceneObject* child = SceneObject::Create("AudioObject");
  child->SetParent(sceneObject(), false);
  clipAudio = child->AddComponent<AudioSource>();
  Ref<AudioManager> self(this);
  audioPool = std::make_unique<AudioPool<AudioSource*>>(
      [self]() -> AudioSource* {
        SceneObject* o = SceneObject::Create("AudioObject");
        if (AudioManager* m = self.Get()) {
          o->SetParent(m->sceneObject(), false);
          o->transform()->SetPosition(m->transform()->position());
        }
        return o->AddComponent<AudioSource>();
      },
      [](AudioSource* s) { SceneObject::Destroy(s->sceneObject()); }, 5);
}

void AudioManager::OnDestroy() {
  if (audioManager.Get() == this) audioManager.Reset();
}

void AudioManager::SetMusicVolume(float volume) {
  _musicVolume = Clamp01(volume);
  if (AudioSource* s = musicAudio.Get()) s->SetVolume(_musicVolume);
}

void AudioManager::SetSoundVolume(float volume) {
  _soundVolume = Clamp01(volume);
  if (AudioSource* s = clipAudio.Get()) s->SetVolume(_soundVolume);
  for (auto& [name, r] : _playingMutexAudios)
    if (AudioSource* s = r.source.Get()) s->SetVolume(_soundVolume);
}

void AudioManager::SetMusicMute(bool mute) {
  _musicMute = mute;
  if (AudioSource* s = musicAudio.Get()) s->SetMute(mute);
}

void AudioManager::SetClipMute(bool mute) {
  _clipMute = mute;
  if (AudioSource* s = clipAudio.Get()) s->SetMute(mute);
  for (auto& [name, r] : _playingMutexAudios)
    if (AudioSource* s = r.source.Get()) s->SetMute(mute);
}

void AudioManager::play(AudioSource* source, AudioClip* clip, bool isloop, float volume, bool mute, float delay) {
  if (!source) return;
  source->SetClip(clip);
  source->SetLoop(isloop);
  source->SetVolume(volume);
  source->SetMute(mute);
  source->PlayDelayed(delay);
}

AudioClip* AudioManager::Cached(const std::string& clipName) const {
  auto it = audios.find(clipName);
  return it == audios.end() ? nullptr : it->second.Get();
}

void AudioManager::StartLoad(const std::string& clipName, AudioSource* source, bool isloop, float volume, bool mute,
                             float delay, bool mutex, bool required) {
  Component* root = GameRoot(clipName, required);
  if (!root) return;
  root->StartTask(LoadSound(clipName, source, isloop, volume, mute, delay, mutex));
}

void AudioManager::PlayMusic(const std::string& clipName, bool isloop, int32_t delay) {
  if (audios.count(clipName)) {
    play(musicAudio.Get(), Cached(clipName), isloop, _musicVolume, _musicMute, static_cast<float>(delay));
    return;
  }
  StartLoad(clipName, musicAudio.Get(), isloop, _musicVolume, _musicMute, static_cast<float>(delay), true, true);
}

void AudioManager::PauseMusic() {
  if (AudioSource* s = musicAudio.Get()) s->Pause();
}

void AudioManager::PauseAndDelayPlayMusic(float delay) {
  PauseMusic();
  Ref<AudioSource> music = musicAudio;
  Invoke([music] {
    if (AudioSource* s = music.Get()) s->UnPause();
  }, std::isfinite(delay) && delay > 0 ? delay : 0);
}

void AudioManager::PlayClip(const std::string& clipName, int32_t order, bool mutex, float delay) {
  PlaySound(clipName, order, mutex, false, delay, true);
}

void AudioManager::PlayClipRepeat(const std::string& clipName, int32_t order, bool mutex, bool isRepeat, float delay) {
  PlaySound(clipName, order, mutex, isRepeat, delay, false);
}

void AudioManager::PlaySound(const std::string& clipName, int32_t order, bool mutex, bool isRepeat, float delay,
                             bool needRoot) {
  if (mutex) {
    if (_oldOrder >= order)
      if (AudioSource* s = clipAudio.Get()) s->Stop();
    _oldOrder = order;
  }
  if (!audios.count(clipName)) {
    StartLoad(clipName, clipAudio.Get(), false, _soundVolume, _clipMute, 0, mutex, needRoot);
    return;
  }
  AudioClip* clip = Cached(clipName);
  if (mutex) {
    play(clipAudio.Get(), clip, false, _soundVolume, _clipMute, 0);
    return;
  }
  if (!isRepeat) {
    auto it = _playingMutexAudios.find(clipName);
    if (it != _playingMutexAudios.end() && it->second.source && it->second.source->isPlaying()) return;
  }
  PlayPooled(clipName, clip, _soundVolume, _clipMute, delay, isRepeat);
}

void AudioManager::PlayPooled(const std::string& clipName, AudioClip* clip, float volume, bool mute, float delay,
                              bool anonymous) {
  AudioSource* source = audioPool->GetObject();
  play(source, clip, false, volume, mute, delay);
  auto p = std::make_shared<PooledPlay>();
  p->source = source;
  if (!anonymous) _playingMutexAudios[clipName] = {source, p};
  // The timer runs on the game root; before the game starts the manager hosts it itself.
  Component* host = TaskHosts::GameRoot();
  if (!host) host = this;
  // The timer covers the delay too, so a delayed sound keeps its source until it has played.
  const float seconds = (clip ? clip->length() : 0.f) + (std::isfinite(delay) && delay > 0 ? delay : 0.f);
  host->StartTask(ReleaseAfter(this, clipName, p, seconds));
}

void AudioManager::ReturnToPool(const std::shared_ptr<PooledPlay>& p) {
  if (p->returned) return;
  p->returned = true;
  if (AudioSource* s = p->source.Get()) audioPool->PutObject(s);
}

Task AudioManager::ReleaseAfter(Ref<AudioManager> self, std::string clipName, std::shared_ptr<PooledPlay> p,
                                float seconds) {
  co_await WaitSeconds(seconds);
  AudioManager* m = self.Get();
  if (!m) co_return;
  m->ReturnToPool(p);
  auto it = m->_playingMutexAudios.find(clipName);
  if (it != m->_playingMutexAudios.end() && it->second.play == p) m->_playingMutexAudios.erase(it);
}

Task AudioManager::LoadSound(std::string clipName, AudioSource* auido, bool isloop, float volume, bool mute,
                             float delay, bool mutex) {
  Ref<AudioManager> self(this);
  Ref<AudioSource> target(auido);
  if (audios.count(clipName)) co_return;
  AudioClip* clip = ResMgr::Instance().GetAsset<AudioClip>(clipName, "");
  // Clips are decoded when their bundle entry is read: their data is ready, no frame to wait.
  Ref<AudioClip> found(clip);
  if (!self) co_return;
  AudioManager* m = self.Get();
  m->audios[clipName] = found;
  if (mutex) {
    play(target.Get(), found.Get(), isloop, volume, mute, delay);
  } else if (!m->_playingMutexAudios.count(clipName)) {
    m->PlayPooled(clipName, found.Get(), volume, m->_clipMute, 0, false);
  }
}

void AudioManager::StopSound(const std::string& clipName) {
  auto it = _playingMutexAudios.find(clipName);
  if (it == _playingMutexAudios.end()) return;
  Registration r = it->second;
  _playingMutexAudios.erase(it);
  if (AudioSource* s = r.source.Get()) s->Stop();
  ReturnToPool(r.play);
}

}  // namespace shell
