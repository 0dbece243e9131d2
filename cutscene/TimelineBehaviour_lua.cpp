#include "cutscene/TimelineBehaviour.h"

#include "platform/lua/Lua.h"

namespace shell::GameEngine::Timeline {
namespace {

template <class Map>
void BindMap(const char* name, const char* doc) {
  using T = std::remove_pointer_t<decltype(std::declval<Map>().Get(""))>;
  lua::Class<Map>(name, doc)
      .Namespace("GameEngine.Timeline")
      .Constructor([] { return std::make_unique<Map>(); }, "An empty map")
      .Method("Get", &Map::Get, "(key) The value, or nil")
      .Method("ContainsKey", &Map::ContainsKey, "(key)")
      .Method("Add", [](Map& m, const std::string& key, T* value) { m.Add(key, value); },
              "(key, value) Raises when the key exists")
      .Method("Remove", &Map::Remove, "(key) false when absent")
      .Property("Keys", &Map::Keys)
      .Property("Count", &Map::Count);
}

std::function<void()> EndCallOf(std::optional<lua::LuaFunction> fn) {
  if (!fn) return nullptr;
  return [f = std::move(*fn)] {
    if (f.Valid()) f.Call<void>();
  };
}

}  // namespace

LUMORA_LUA_BINDING(TimelineBehaviour) {
  BindMap<TransformDictionary>("TransformDictionary", "Names of transforms, saved with the scene");
  BindMap<PlayableDictionary>("PlayableDictionary", "Action names of directors, saved with the scene");
  using B = TimelineBehaviour;
  lua::Class<B>("TimelineBehaviour", "Plays a named set of directors")
      .Namespace("GameEngine.Timeline")
      .Property("TransformDictionary", [](B& b) { return b.GetTransformDictionary(); })
      .Property("PlayableDictionary", [](B& b) { return b.GetPlayableDictionary(); },
                [](B& b, const PlayableDictionary& d) { b.SetPlayableDictionary(d); },
                "A copy of the director map; assign a map to replace it")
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
