#pragma once
// A scene component owning a named set of directors (typically the cutscenes of one scene):
// plays, pauses, resumes, stops and skips them by name, calling a function when a playback
// ends. Main thread only.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene/SceneObject.h"
#include "platform/timeline/PlayableDirector.h"

namespace shell::GameEngine::Timeline {

// A string-keyed map whose values are engine objects; inserting an existing key throws.
template <class T>
class NamedObjectMap {
 public:
  T* Get(const std::string& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second.Get();
  }
  bool ContainsKey(const std::string& key) const { return map_.count(key) != 0; }
  void Add(const std::string& key, T* value) {
    if (!map_.emplace(key, Ref<T>(value)).second)
      throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
  }
  bool Remove(const std::string& key) { return map_.erase(key) != 0; }
  std::vector<T*> Values() const {
    std::vector<T*> out;
    for (auto& [k, v] : map_) out.push_back(v.Get());
    return out;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (auto& [k, v] : map_) out.push_back(k);
    return out;
  }
  size_t Count() const { return map_.size(); }

 private:
  std::map<std::string, Ref<T>> map_;
};

using TransformDictionary = NamedObjectMap<Transform>;
using PlayableDictionary = NamedObjectMap<PlayableDirector>;

class TimelineBehaviour final : public Component {
 public:
  using EndCall = std::function<void()>;

  TransformDictionary& GetTransformDictionary() { return _transformDictionary; }
  PlayableDictionary& GetPlayableDictionary() { return _playableDictionary; }
  void SetPlayableDictionary(const PlayableDictionary& d) { _playableDictionary = d; }
  SceneObject* timelinesObject() const { return _timelinesObject.Get(); }
  void SetTimelinesObject(SceneObject* o) { _timelinesObject = o; }
  // The scene objects of the directors started here whose playback has not been seen to end.
  std::vector<SceneObject*> PlayingList() const;

  PlayableDirector* GetPlayableDirector(const std::string& name) const;
  PlayableDirector* Play(const std::string& actionName) { return PlayAndEndCall(actionName, nullptr); }
  PlayableDirector* PlayAndEndCall(const std::string& actionName, EndCall luaFunc);
  PlayableDirector* Pause(const std::string& actionName);
  PlayableDirector* Resume(const std::string& actionName);
  void Stop(const std::string& actionName);
  void StopAll();
  PlayableDirector* GetPlayingDirector(const std::string& playableName);
  PlayableDirector* PlayToEnd(const std::string& actionName);
  void AddPlayableDirector();
  void AddPlayableDirector(PlayableDirector* item);
  bool IsContainPlayableDirector(const std::string& name) const { return _playableDictionary.ContainsKey(name); }

 private:
  PlayableDirector* Active(const std::string& actionName) const;
  void RemoveDestroyed();
  Task CompletionWait(Ref<SceneObject> obj, EndCall luaFunc);

  TransformDictionary _transformDictionary;
  PlayableDictionary _playableDictionary;
  std::vector<Ref<SceneObject>> _PlayingList;
  Ref<SceneObject> _timelinesObject;
};

}  // namespace shell::GameEngine::Timeline
