#include "cutscene/TimelineExtensions.h"

#include "platform/lua/Lua.h"

namespace shell::GameEngine::Timeline {

LUMORA_LUA_BINDING(TimelineExtensions) {
  using X = TimelineExtensions;
  lua::Class<X>("TimelineExtensions", "Helpers on a director")
      .Namespace("GameEngine.Timeline")
      .Static("SetGenericBinding", &X::SetGenericBinding, "(playable, key, value) Binds value to every output named key")
      .Static("GetGenericBinding", &X::GetGenericBinding, "(playable, key) The object bound to the first output named key")
      .Static("GetTrack", static_cast<TrackAsset* (*)(PlayableDirector*, const std::string&)>(&X::GetTrack), "(pd, name) The first track of that name, or nil")
      .Static("GetTrackOfType", &X::GetTrackOfType, "(pd, type) The first track of that kind name, or nil")
      .Static("GetPlayableAsset", static_cast<ClipAsset* (*)(PlayableDirector*, const std::string&)>(&X::GetPlayableAsset), "(pd, name) The first clip asset of that name, or nil")
      .Static("GetPlayableAsset", [](PlayableDirector* pd, lua::ClassRef cls) -> ClipAsset* {
        if (!pd || !pd->playableAsset() || !cls.cls->castObject) return nullptr;
        for (auto& t : pd->playableAsset()->tracks())
          for (auto& c : t->clips())
            if (cls.cls->castObject(c.asset.get())) return c.asset.get();
        return nullptr;
      }, "(pd, class) The first clip asset of a clip class, or nil")
      .Static("GetPlayableAssetOfType", &X::GetPlayableAssetOfType, "(pd, type) The first clip asset of that kind name")
      .Static("IsPlaying", &X::IsPlaying, "(pd)")
      .Static("IsDone", &X::IsDone, "(pd)")
      .Static("WaitDone", [](PlayableDirector* pd, lua::LuaFunction fn) {
        return X::WaitDone(pd, [f = std::move(fn)] {
          if (f.Valid()) f.Call<void>();
        });
      }, "(pd, luaCall) luaCall() once pd is done or stopped; false without a launcher to host the wait");
}

}  // namespace shell::GameEngine::Timeline
