#include "cutscene/TimelineBehaviour.h"

#include "platform/lua/Lua.h"
#include "platform/lua/LuaMapProxy.h"

namespace shell::GameEngine::Timeline {
namespace {

// A live view of one of the component's maps: reads and walks see the map as it is, writes
// change it (nil removes a name). A view of a destroyed component is empty and refuses writes.
template <class T>
lua::MapProxy<Ref<T>> ViewOf(TimelineBehaviour& b, NamedObjectMap<T>& (TimelineBehaviour::*map)()) {
  Ref<TimelineBehaviour> self(&b);
  return {lua::MakeMapAccess<Ref<T>>(
      [self, map] {
        TimelineBehaviour* o = self.Get();
        return o ? (o->*map)().Keys() : std::vector<std::string>{};
      },
      [self, map](const std::string& key) -> std::optional<Ref<T>> {
        TimelineBehaviour* o = self.Get();
        if (!o || !(o->*map)().ContainsKey(key)) return std::nullopt;
        return Ref<T>((o->*map)().Get(key));
      },
      [self, map](const std::string& key, std::optional<Ref<T>> value) {
        TimelineBehaviour* o = self.Get();
        if (!o) throw lua::Error("the TimelineBehaviour of this map is destroyed");
        if (value) (o->*map)().Set(key, value->Get());
        else (o->*map)().Remove(key);
      })};
}

std::function<void()> EndCallOf(std::optional<lua::LuaFunction> fn) {
  if (!fn) return nullptr;
  return [f = std::move(*fn)] {
    if (f.Valid()) f.Call<void>();
  };
}

}  // namespace

LUMORA_LUA_BINDING(TimelineBehaviour) {
  using B = TimelineBehaviour;
  lua::Class<B>("TimelineBehaviour", "Plays a named set of directors")
      .Namespace("GameEngine.Timeline")
      .Property("TransformDictionary", [](B& b) { return ViewOf(b, &B::GetTransformDictionary); },
                "Live view: name -> transform (writes reach the component; nil removes)")
      .Property("PlayableDictionary", [](B& b) { return ViewOf(b, &B::GetPlayableDictionary); },
                [](B& b, const lua::MapEntries<Ref<PlayableDirector>>& entries) {
                  PlayableDictionary d;
                  for (const auto& [name, director] : entries.items) d.Add(name, director.Get());
                  b.SetPlayableDictionary(d);
                },
                "Live view: action name -> director (writes reach the component; nil removes); "
                "assign a table of directors to replace the map")
      .Property("timelinesObject", &B::timelinesObject, &B::SetTimelinesObject)
      .Property("PlayingCount", [](const B& b) { return b.PlayingList().size(); })
      .Method("GetPlaying", [](const B& b, size_t i) -> SceneObject* {
        auto l = b.PlayingList();
        return i >= 1 && i <= l.size() ? l[i - 1] : nullptr;
      }, "(index) The scene object of the playing entry at index (1-based), or nil")
      .Method("GetPlayableDirector", &B::GetPlayableDirector, "(name) The director stored under name, or nil")
      .Method("Play", &B::Play, "(actionName) The started director, or nil")
      .Method("PlayAndEndCall", [](B& b, const std::string& name, std::optional<lua::LuaFunction> fn) {
        return b.PlayAndEndCall(name, EndCallOf(std::move(fn)));
      }, "(actionName, luaFunc) Plays; luaFunc() once the playback ends or is stopped")
      .Method("Pause", &B::Pause, "(actionName)")
      .Method("Resume", &B::Resume, "(actionName)")
      .Method("Stop", &B::Stop, "(actionName) Stops the first playing entry whose name starts with the director's")
      .Method("StopAll", &B::StopAll)
      .Method("GetPlayingDirector", &B::GetPlayingDirector, "(playableName)")
      .Method("PlayToEnd", &B::PlayToEnd, "(actionName) Moves a playing director to its end, or nil")
      .Method("AddPlayableDirector", static_cast<void (B::*)()>(&B::AddPlayableDirector),
              "Stores the directors below timelinesObject under their object names")
      .Method("AddPlayableDirector", static_cast<void (B::*)(PlayableDirector*)>(&B::AddPlayableDirector), "(item)")
      .Method("IsContainPlayableDirector", &B::IsContainPlayableDirector, "(name)");
}

}  // namespace shell::GameEngine::Timeline
