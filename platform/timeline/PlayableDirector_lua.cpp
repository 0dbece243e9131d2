#include "platform/timeline/PlayableDirector.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(PlayableDirector) {
  lua::Enum<DirectorWrapMode>("DirectorWrapMode")
      .Value("Hold", DirectorWrapMode::Hold)
      .Value("Loop", DirectorWrapMode::Loop)
      .Value("None", DirectorWrapMode::None);
  lua::Enum<DirectorUpdateMode>("DirectorUpdateMode")
      .Value("GameTime", DirectorUpdateMode::GameTime)
      .Value("UnscaledGameTime", DirectorUpdateMode::UnscaledGameTime)
      .Value("Manual", DirectorUpdateMode::Manual);
  lua::Enum<PlayState>("PlayState")
      .Value("Stopped", PlayState::Stopped)
      .Value("Playing", PlayState::Playing)
      .Value("Paused", PlayState::Paused);
  lua::Class<PlayableOutput>("PlayableOutput", "One output of a director: a track and its stream name")
      .Property("streamName", [](const PlayableOutput& o) { return o.streamName; })
      .Property("sourceObject", [](const PlayableOutput& o) { return o.sourceObject; });
  lua::Class<PlayableGraph>("PlayableGraph", "A director's evaluation graph; invalid once torn down")
      .Method("IsValid", &PlayableGraph::IsValid)
      .Method("IsPlaying", &PlayableGraph::IsPlaying)
      .Method("IsDone", &PlayableGraph::IsDone)
      .Method("Evaluate", [](const PlayableGraph& g, std::optional<double> dt) { g.Evaluate(dt.value_or(0)); },
              "(deltaTime) Advances the director by deltaTime (default 0) and evaluates")
      .Method("GetResolver", &PlayableGraph::GetResolver, "The director playing the graph, or nil");
  lua::Class<PlayableDirector>("PlayableDirector", "Plays one timeline asset on its scene object")
      .Property("playableAsset", &PlayableDirector::playableAsset, &PlayableDirector::SetPlayableAsset)
      .Property("time", &PlayableDirector::time, &PlayableDirector::SetTime)
      .Property("duration", &PlayableDirector::duration)
      .Property("state", &PlayableDirector::state)
      .Property("extrapolationMode", &PlayableDirector::extrapolationMode, &PlayableDirector::SetExtrapolationMode)
      .Property("timeUpdateMode", &PlayableDirector::timeUpdateMode, &PlayableDirector::SetTimeUpdateMode)
      .Property("speed", &PlayableDirector::speed, &PlayableDirector::SetSpeed)
      .Property("playOnAwake", &PlayableDirector::playOnAwake, &PlayableDirector::SetPlayOnAwake)
      .Property("playableGraph", &PlayableDirector::playableGraph)
      .Property("outputCount", [](const PlayableDirector& d) { return d.outputs().size(); })
      .Method("GetOutput", [](const PlayableDirector& d, size_t i) {
        auto o = d.outputs();
        if (i < 1 || i > o.size()) throw std::out_of_range("output index out of range");
        return o[i - 1];
      }, "(index) The output at index (1-based): its stream name and track")
      .Method("Play", static_cast<void (PlayableDirector::*)()>(&PlayableDirector::Play), "Plays (or resumes) the asset")
      .Method("Play", static_cast<void (PlayableDirector::*)(TimelineAsset*)>(&PlayableDirector::Play),
              "(asset) Sets the asset and plays it")
      .Method("Pause", &PlayableDirector::Pause)
      .Method("Resume", &PlayableDirector::Resume)
      .Method("Stop", &PlayableDirector::Stop, "Tears the graph down and rewinds to 0")
      .Method("Evaluate", &PlayableDirector::Evaluate, "Evaluates at the current time without advancing")
      .Method("RebuildGraph", &PlayableDirector::RebuildGraph)
      .Method("SetGenericBinding", &PlayableDirector::SetGenericBinding, "(track, value) Binds an object to a track")
      .Method("GetGenericBinding", &PlayableDirector::GetGenericBinding, "(track) The object bound to a track, or nil")
      .Method("ClearGenericBinding", &PlayableDirector::ClearGenericBinding, "(track)")
      .Method("SetReferenceValue", &PlayableDirector::SetReferenceValue, "(id, value) A scene object named by clip fields")
      .Method("GetReferenceValue", &PlayableDirector::GetReferenceValue, "(id)")
      .Method("ClearReferenceValue", &PlayableDirector::ClearReferenceValue, "(id)")
      .Event("played", &PlayableDirector::played, "(fn) fn(director) when playback starts")
      .Event("paused", &PlayableDirector::paused, "(fn) fn(director) when playback pauses")
      .Event("stopped", &PlayableDirector::stopped, "(fn) fn(director) when playback stops");
}

}  // namespace shell
