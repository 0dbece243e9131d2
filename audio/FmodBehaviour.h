#pragma once
// An event player: a component that owns one event instance at a time and hands out a new
// id with every play, and the process-wide cache of such players. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/EventSystem.h"
#include "platform/scene/Component.h"
#include "platform/scene/Transform.h"

namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend {

class FmodBehaviour : public Component {
 public:
  // Last id handed out (process-wide); the first play gets 1.
  static inline int32_t uuid = 0;

  int32_t Uuid = 0;
  EventHandle instanceCache;
  std::string audioId;
  bool isLoop = false;
  float delay = 0;
  float dataTime = 0;
  bool delayFinish = false;
  bool pauseAudio = false;
  bool isActive = false;
  std::function<void()> playFinishCallBack;
  float musicVolume = 1;

  // Takes a new id for a play of event `path`; starts it at once when `delay` <= 0.
  void InitData(const std::string& path, bool loop, float delay);
  // Replaces the current instance with a new one of `audioId` and starts it.
  void Play();
  // Stops and releases the instance, then calls playFinishCallBack.
  void Stop();
  void SetPaused(bool pause);
  // Sets musicVolume and applies it to the current instance.
  void SetVolume(float volume);
  // No valid instance, or its instance has stopped.
  bool IsFree() const;

  void OnDestroy() override { Stop(); }
};

class FmodBehaviourListCache {
 public:
  // Every player ever created, oldest first (walked newest first).
  static inline std::vector<Ref<FmodBehaviour>> AudioCache;
  // Parent of new players; null puts them at the scene root.
  static inline Ref<Transform> AudioRoot;
  // The most recently created free player, or a new one.
  static FmodBehaviour* Get();
};

}  // namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend
