#include "audio/FmodBehaviour.h"
#include "platform/lua/Lua.h"

namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend {

LUMORA_LUA_BINDING(FmodBehaviour) {
  lua::Class<FmodBehaviour>("FmodBehaviour", "Plays one event instance at a time")
      .Namespace("LumoraEngine.ThirdPart.FMod.FmodExtend")
      .Base<Component>()
      .Property("Uuid", [](const FmodBehaviour& b) { return b.Uuid; }, "Id of the current play")
      .Property("audioId", [](const FmodBehaviour& b) { return b.audioId; }, "Event path of the current play")
      .Property("isActive", [](const FmodBehaviour& b) { return b.isActive; })
      .Property("pauseAudio", [](const FmodBehaviour& b) { return b.pauseAudio; })
      .Field("musicVolume", &FmodBehaviour::musicVolume, "Volume of each new instance")
      .Method("InitData", &FmodBehaviour::InitData, "(path, loop, delay) A new play with a new id")
      .Method("Play", &FmodBehaviour::Play)
      .Method("Stop", &FmodBehaviour::Stop)
      .Method("IsFree", &FmodBehaviour::IsFree);
}

}  // namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend
