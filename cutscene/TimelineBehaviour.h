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
  // Stores `value` under `key`, replacing what was there.
  void Set(const std::string& key, T* value) { map_[key] = Ref<T>(value); }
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

  TransformDictionary& GetTransformDictionary() {
    ResolveAuthored();
    return _transformDictionary;
  }
  PlayableDictionary& GetPlayableDictionary() {
    ResolveAuthored();
    return _playableDictionary;
  }
  void SetPlayableDictionary(const PlayableDictionary& d) {
    ResolveAuthored();
    _playableDictionary = d;
  }
  SceneObject* timelinesObject() {
    ResolveAuthored();
    return _timelinesObject.Get();
  }
  void SetTimelinesObject(SceneObject* o) { _timelinesObject = o; }

  // Authored entries by scene path below the topmost ancestor ("." for it), resolved on
  // first use: a template's components are made before its children exist.
  void SetTimelinesPath(std::string path) { authored_.push_back({0, {}, std::move(path)}); }
  void AddTransformPath(std::string name, std::string path) { authored_.push_back({1, std::move(name), std::move(path)}); }
  void AddDirectorPath(std::string name, std::string path) { authored_.push_back({2, std::move(name), std::move(path)}); }
  // The scene objects of the directors started here whose playback has not been seen to end.
  std::vector<SceneObject*> PlayingList() const;

  PlayableDirector* GetPlayableDirector(const std::string& name);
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
  bool IsContainPlayableDirector(const std::string& name) {
    ResolveAuthored();
    return _playableDictionary.ContainsKey(name);
  }
  void Start() override { ResolveAuthored(); }

 private:
  PlayableDirector* Active(const std::string& actionName);
  void RemoveDestroyed();
  void ResolveAuthored();
  Task CompletionWait(Ref<SceneObject> obj, EndCall luaFunc);

  TransformDictionary _transformDictionary;
  PlayableDictionary _playableDictionary;
  std::vector<Ref<SceneObject>> _PlayingList;
  Ref<SceneObject> _timelinesObject;
  struct Authored {
    int what;  // 0 timelines root, 1 transform, 2 director
    std::string name, path;
  };
  std::vector<Authored> authored_;
};

}  // namespace shell::GameEngine::Timeline
