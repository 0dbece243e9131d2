#include "audio/GameAudio.h"

#include "audio/AudioManager.h"
#include "audio/AudioMgr.h"
#include "platform/scene/SceneObject.h"

namespace shell {

void StartGameAudio() {
  if (!AudioManager::getInstance()) {
    SceneObject* o = SceneObject::Create("AudioManager");
    SceneObject::DontDestroyOnLoad(o);
    o->AddComponent<AudioManager>();
  }
  if (!Lumora::AudioMgr::GetInstance()) {
    SceneObject* o = SceneObject::Create("AudioMgr");
    SceneObject::DontDestroyOnLoad(o);
    o->AddComponent<Lumora::AudioMgr>();
  }
}

}  // namespace shell
