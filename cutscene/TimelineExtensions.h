#pragma once
// Helpers on a director: bind objects to outputs by stream name, find tracks and clip
// assets, test whether it is playing or done, and wait for it to finish. Main thread only.
#include <functional>
#include <string>

#include "platform/scene/SceneObject.h"
#include "platform/scene/Task.h"
#include "platform/timeline/PlayableDirector.h"

namespace shell::GameEngine::Timeline {

class TimelineExtensions {
 public:
  static void SetGenericBinding(PlayableDirector* playable, const std::string& key, Object* value);
  static Object* GetGenericBinding(PlayableDirector* playable, const std::string& key);
  static TrackAsset* GetTrack(PlayableDirector* pd, const std::string& name);
  template <class T>
  static T* GetTrack(PlayableDirector* pd) {
    if (!pd || !pd->playableAsset()) return nullptr;
    for (auto& t : pd->playableAsset()->tracks())
      if (auto* k = dynamic_cast<T*>(t.get())) return k;
    return nullptr;
  }
  // A track by its kind name ("LightControlTrack"), for scripts.
  static TrackAsset* GetTrackOfType(PlayableDirector* pd, const std::string& type);
  static ClipAsset* GetPlayableAsset(PlayableDirector* pd, const std::string& name);
  template <class T>
  static T* GetPlayableAsset(PlayableDirector* pd) {
    if (!pd || !pd->playableAsset()) return nullptr;
    for (auto& t : pd->playableAsset()->tracks())
      for (auto& c : t->clips())
        if (auto* k = dynamic_cast<T*>(c.asset.get())) return k;
    return nullptr;
  }
  static ClipAsset* GetPlayableAssetOfType(PlayableDirector* pd, const std::string& type);
  static bool IsPlaying(PlayableDirector* pd);
  static bool IsDone(PlayableDirector* pd);
  // Waits, on the launcher's entry component, for `pd` to finish, then calls `luaCall`.
  // Without that component the wait does not start (and false is returned).
  static bool WaitDone(PlayableDirector* pd, std::function<void()> luaCall);

  // The waiting steps shared with TimelineBehaviour: until the director of `obj` has a
  // valid graph, then until that graph is done or gone (or the object is gone).
  static Task WaitGraph(Ref<SceneObject> obj);
  // Calls an end function; a failure is logged, not raised into the frame loop.
  static void CallEnd(const std::function<void()>& fn);
};

}  // namespace shell::GameEngine::Timeline
