#include "audio/FmodBehaviour.h"

#include "platform/scene/SceneObject.h"

namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend {

void FmodBehaviour::InitData(const std::string& path, bool loop, float startDelay) {
  Uuid = ++uuid;
  audioId = path;
  delayFinish = false;
  dataTime = 0;
  isLoop = loop;
  delay = startDelay;
  if (delay <= 0) Play();
}

void FmodBehaviour::Play() {
  EventSystem& events = EventSystem::Instance();
  if (events.IsValid(instanceCache)) {
    events.Stop(instanceCache);
    events.Release(instanceCache);
  }
  instanceCache = events.CreateInstance(audioId);
  if (!events.IsValid(instanceCache)) return;
  isActive = true;
  events.Start(instanceCache);
  events.SetVolume(instanceCache, musicVolume);
}

void FmodBehaviour::Stop() {
  isActive = false;
  EventSystem& events = EventSystem::Instance();
  if (events.IsValid(instanceCache)) {
    events.Stop(instanceCache);
    events.Release(instanceCache);
  }
  instanceCache = {};
  if (playFinishCallBack) {
    auto callback = playFinishCallBack;  // the callback may replace itself
    callback();
  }
}

void FmodBehaviour::SetPaused(bool pause) {
  pauseAudio = pause;
  EventSystem::Instance().SetPaused(instanceCache, pause);
}

void FmodBehaviour::SetVolume(float volume) {
  musicVolume = volume;
  EventSystem::Instance().SetVolume(instanceCache, volume);
}

bool FmodBehaviour::IsFree() const {
  const EventSystem& events = EventSystem::Instance();
  return !events.IsValid(instanceCache) || events.State(instanceCache) == EventState::Stopped;
}

FmodBehaviour* FmodBehaviourListCache::Get() {
  std::erase_if(AudioCache, [](const Ref<FmodBehaviour>& p) { return !p; });  // gone with their engine
  for (auto it = AudioCache.rbegin(); it != AudioCache.rend(); ++it)
    if ((*it)->IsFree()) return it->Get();
  SceneObject* o = SceneObject::Create("FmodBehaviour");
  if (Transform* root = AudioRoot.Get()) o->SetParent(root->sceneObject(), false);
  else SceneObject::DontDestroyOnLoad(o);  // players live as long as the process
  auto* player = o->AddComponent<FmodBehaviour>();
  AudioCache.emplace_back(player);
  return player;
}

}  // namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend
