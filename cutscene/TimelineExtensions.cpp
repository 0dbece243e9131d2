#include "cutscene/TimelineExtensions.h"

#include <exception>

#include "engine/Log.h"
#include "engine/TaskHosts.h"

namespace shell::GameEngine::Timeline {

void TimelineExtensions::SetGenericBinding(PlayableDirector* playable, const std::string& key, Object* value) {
  if (!playable) return;
  for (const PlayableOutput& o : playable->outputs())
    if (o.streamName == key) playable->SetGenericBinding(o.sourceObject, value);
}

Object* TimelineExtensions::GetGenericBinding(PlayableDirector* playable, const std::string& key) {
  if (!playable) return nullptr;
  for (const PlayableOutput& o : playable->outputs())
    if (o.streamName == key) return playable->GetGenericBinding(o.sourceObject);
  return nullptr;
}

TrackAsset* TimelineExtensions::GetTrack(PlayableDirector* pd, const std::string& name) {
  if (!pd || !pd->playableAsset()) return nullptr;
  for (auto& t : pd->playableAsset()->tracks())
    if (t->name() == name) return t.get();
  return nullptr;
}

TrackAsset* TimelineExtensions::GetTrackOfType(PlayableDirector* pd, const std::string& type) {
  if (!pd || !pd->playableAsset()) return nullptr;
  for (auto& t : pd->playableAsset()->tracks())
    if (t->type() == type) return t.get();
  return nullptr;
}

ClipAsset* TimelineExtensions::GetPlayableAsset(PlayableDirector* pd, const std::string& name) {
  if (!pd || !pd->playableAsset()) return nullptr;
  for (auto& t : pd->playableAsset()->tracks())
    for (auto& c : t->clips())
      if (c.asset->name() == name) return c.asset.get();
  return nullptr;
}

ClipAsset* TimelineExtensions::GetPlayableAssetOfType(PlayableDirector* pd, const std::string& type) {
  if (!pd || !pd->playableAsset()) return nullptr;
  for (auto& t : pd->playableAsset()->tracks())
    for (auto& c : t->clips())
      if (c.asset->type() == type) return c.asset.get();
  return nullptr;
}

bool TimelineExtensions::IsPlaying(PlayableDirector* pd) {
  if (!pd) return false;
  PlayableGraph g = pd->playableGraph();
  return g.IsValid() && g.IsPlaying();
}

bool TimelineExtensions::IsDone(PlayableDirector* pd) { return pd && pd->playableGraph().IsDone(); }

Task TimelineExtensions::WaitGraph(Ref<SceneObject> obj) {
  auto director = [&obj]() -> PlayableDirector* {
    SceneObject* o = obj.Get();
    return o ? o->GetComponent<PlayableDirector>() : nullptr;
  };
  while (director() && !director()->playableGraph().IsValid()) co_await WaitFrame();
  while (director() && director()->playableGraph().IsValid() && !director()->playableGraph().IsDone())
    co_await WaitFrame();
}

void TimelineExtensions::CallEnd(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error("timeline end call failed: {0}", std::string_view(e.what()));
  }
}

namespace {

Task WaitDoneTask(Ref<PlayableDirector> pd, std::function<void()> luaCall) {
  auto alive = [&pd] { return pd.Get() != nullptr; };
  while (alive() && !pd->playableGraph().IsValid()) co_await WaitFrame();
  while (alive() && pd->playableGraph().IsValid() && !pd->playableGraph().IsDone()) co_await WaitFrame();
  if (luaCall) {
    auto call = std::move(luaCall);
    luaCall = nullptr;
    TimelineExtensions::CallEnd(call);
  }
}

}  // namespace

bool TimelineExtensions::WaitDone(PlayableDirector* pd, std::function<void()> luaCall) {
  Component* host = TaskHosts::Launcher();
  if (!host) return false;
  return static_cast<bool>(host->StartTask(WaitDoneTask(Ref<PlayableDirector>(pd), std::move(luaCall))));
}

}  // namespace shell::GameEngine::Timeline
