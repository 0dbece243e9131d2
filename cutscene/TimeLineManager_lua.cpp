#include "cutscene/TimeLineManager.h"

#include "cutscene/TimelineExtensions.h"
#include "platform/lua/Lua.h"

namespace shell::GameEngine::Timeline {

LUMORA_LUA_BINDING(TimeLineManager) {
  using M = TimeLineManager;
  lua::Class<M>("TimeLineManager", "Steers guided timelines by numbered pause marks")
      .Namespace("GameEngine.Timeline")
      .StaticProperty("Instance", [] { return M::Instance(); }, "The single instance (created on first use)")
      .Property("CurId", &M::CurId, &M::SetCurId)
      .Property("CurPauseId", &M::CurPauseId, &M::SetCurPauseId)
      .Property("MarkTime", &M::MarkTime, &M::SetMarkTime)
      .Property("SkipMarkBack", &M::SkipMarkBack, &M::SetSkipMarkBack)
      .Property("SkipTime", &M::SkipTime, &M::SetSkipTime)
      .Method("GetMarkTime", [](const M& m, int id) -> std::optional<double> {
        auto it = m.TimelineId.find(id);
        return it == m.TimelineId.end() ? std::nullopt : std::optional<double>(it->second);
      }, "(id) Start time of pause mark id in the last scanned timeline, or nil")
      .Method("PlayTimeLine", &M::PlayTimeLine, "(director, Id) Plays, first moving to pause mark Id")
      .Method("PauseTimeLine", &M::PauseTimeLine, "(id) true when the mark may pause")
      .Method("SetFirstTruckBinding", &M::SetFirstTruckBinding, "(director, tarObj) Binds the virtual-camera track")
      .Method("FinishEvent", &M::FinishEvent, "Calls the finish listeners once and drops them")
      .Method("ClearFinishEvent", &M::ClearFinishEvent)
      .Method("Clear", &M::Clear, "Resets everything but CurPauseId")
      .Method("add_onFinished", [](M& m, lua::LuaFunction fn) {
        const void* id = fn.Identity();
        m.add_onFinished([f = std::move(fn)] {
          if (f.Valid()) TimelineExtensions::CallEnd([&f] { f.Call<void>(); });
        }, id);
      }, "(fn) Adds a finish listener")
      .Method("remove_onFinished", [](M& m, lua::FunctionId fn) { m.remove_onFinished(fn.id); }, "(fn)");
}

}  // namespace shell::GameEngine::Timeline
