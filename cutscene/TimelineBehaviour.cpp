#include "cutscene/TimelineBehaviour.h"

#include <algorithm>

#include "cutscene/TimelineExtensions.h"

namespace shell::GameEngine::Timeline {
namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

void CollectDirectors(SceneObject* o, std::vector<PlayableDirector*>& out) {
  if (!o || !o->activeInHierarchy()) return;
  for (PlayableDirector* d : o->GetComponents<PlayableDirector>()) out.push_back(d);
  for (size_t i = 0; i < o->childCount(); ++i) CollectDirectors(o->GetChild(i), out);
}

}  // namespace

std::vector<SceneObject*> TimelineBehaviour::PlayingList() const {
  std::vector<SceneObject*> out;
  for (auto& r : _PlayingList)
    if (r) out.push_back(r.Get());
  return out;
}

void TimelineBehaviour::ResolveAuthored() {
  if (authored_.empty()) return;
  auto pending = std::move(authored_);
  authored_.clear();
  SceneObject* top = sceneObject();
  while (top && top->parent()) top = top->parent();
  for (const Authored& a : pending) {
    SceneObject* o = !top ? nullptr : a.path == "." ? top : top->Find(a.path);
    if (!o) continue;
    if (a.what == 0) {
      _timelinesObject = o;
    } else if (a.what == 1) {
      if (!_transformDictionary.ContainsKey(a.name)) _transformDictionary.Add(a.name, o->transform());
    } else if (auto* d = o->GetComponent<PlayableDirector>()) {
      if (!_playableDictionary.ContainsKey(a.name)) _playableDictionary.Add(a.name, d);
    }
  }
}

PlayableDirector* TimelineBehaviour::GetPlayableDirector(const std::string& name) {
  ResolveAuthored();
  return _playableDictionary.Get(name);
}

PlayableDirector* TimelineBehaviour::Active(const std::string& actionName) {
  ResolveAuthored();
  PlayableDirector* d = _playableDictionary.Get(actionName);
  if (!d || !d->sceneObject() || !d->sceneObject()->activeInHierarchy()) return nullptr;
  return d;
}

void TimelineBehaviour::RemoveDestroyed() {
  std::erase_if(_PlayingList, [](const Ref<SceneObject>& r) { return !r || r->IsDestroying(); });
}

PlayableDirector* TimelineBehaviour::PlayAndEndCall(const std::string& actionName, EndCall luaFunc) {
  PlayableDirector* d = Active(actionName);
  if (!d) return nullptr;
  if (TimelineExtensions::IsPlaying(d)) d->Stop();
  d->Play();
  SceneObject* obj = d->sceneObject();
  RemoveDestroyed();
  std::erase_if(_PlayingList, [obj](const Ref<SceneObject>& r) { return r.Get() == obj; });
  _PlayingList.emplace_back(obj);
  StartTask(CompletionWait(Ref<SceneObject>(obj), std::move(luaFunc)));
  return d;
}

Task TimelineBehaviour::CompletionWait(Ref<SceneObject> obj, EndCall luaFunc) {
  co_await TimelineExtensions::WaitGraph(obj);
  if (luaFunc) {
    EndCall call = std::move(luaFunc);
    luaFunc = nullptr;
    const Ref<TimelineBehaviour> self(this);
    TimelineExtensions::CallEnd(call);
    if (!self) co_return;  // the end call destroyed this component
  }
  if (SceneObject* o = obj.Get()) {
    auto it = std::find_if(_PlayingList.begin(), _PlayingList.end(), [o](const Ref<SceneObject>& r) { return r.Get() == o; });
    if (it != _PlayingList.end()) _PlayingList.erase(it);
  }
}

PlayableDirector* TimelineBehaviour::Pause(const std::string& actionName) {
  PlayableDirector* d = Active(actionName);
  if (d && d->playableGraph().IsPlaying()) d->Pause();
  return d;
}

PlayableDirector* TimelineBehaviour::Resume(const std::string& actionName) {
  PlayableDirector* d = Active(actionName);
  if (d) d->Resume();
  return d;
}

void TimelineBehaviour::Stop(const std::string& actionName) {
  ResolveAuthored();
  RemoveDestroyed();
  PlayableDirector* d = _playableDictionary.Get(actionName);
  if (!d || !d->sceneObject()) return;
  const std::string& prefix = d->sceneObject()->name();
  for (auto it = _PlayingList.begin(); it != _PlayingList.end(); ++it) {
    if (!StartsWith((*it)->name(), prefix)) continue;
    if (auto* pd = (*it)->GetComponent<PlayableDirector>()) pd->Stop();
    _PlayingList.erase(it);
    return;
  }
}

void TimelineBehaviour::StopAll() {
  ResolveAuthored();
  RemoveDestroyed();
  auto list = std::move(_PlayingList);
  _PlayingList.clear();
  for (auto& r : list)
    if (r)
      if (auto* pd = r->GetComponent<PlayableDirector>()) pd->Stop();
}

PlayableDirector* TimelineBehaviour::GetPlayingDirector(const std::string& playableName) {
  ResolveAuthored();
  RemoveDestroyed();
  for (auto& r : _PlayingList)
    if (StartsWith(r->name(), playableName)) {
      if (auto* pd = r->GetComponent<PlayableDirector>()) return pd;
      break;  // only the first match counts
    }
  return _playableDictionary.Get(playableName);
}

PlayableDirector* TimelineBehaviour::PlayToEnd(const std::string& actionName) {
  ResolveAuthored();
  RemoveDestroyed();
  for (auto& r : _PlayingList) {
    if (!StartsWith(r->name(), actionName)) continue;
    PlayableDirector* pd = r->GetComponent<PlayableDirector>();
    if (!pd) return nullptr;
    pd->SetTimeUpdateMode(DirectorUpdateMode::Manual);
    pd->SetTime(pd->duration());
    pd->playableGraph().Evaluate(0);
    pd->Evaluate();
    return pd;
  }
  return nullptr;
}

void TimelineBehaviour::AddPlayableDirector() {
  ResolveAuthored();
  std::vector<PlayableDirector*> found;
  CollectDirectors(_timelinesObject.Get(), found);
  std::vector<PlayableDirector*> stored = _playableDictionary.Values();
  for (PlayableDirector* d : found)
    if (std::find(stored.begin(), stored.end(), d) == stored.end()) _playableDictionary.Add(d->sceneObject()->name(), d);
}

void TimelineBehaviour::AddPlayableDirector(PlayableDirector* item) {
  ResolveAuthored();
  if (!item || !item->sceneObject()) return;
  const std::string& name = item->sceneObject()->name();
  if (!_playableDictionary.ContainsKey(name)) _playableDictionary.Add(name, item);
}

}  // namespace shell::GameEngine::Timeline
