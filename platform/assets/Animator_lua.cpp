#include "platform/assets/Animator.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Animator) {
  lua::Class<Animator>("Animator", "Plays the states of an animator controller (layer 0: its states)")
      .Property("controller", &Animator::controller, &Animator::SetController)
      .Property("speed", &Animator::speed, &Animator::SetSpeed)
      .Property("layerCount", &Animator::layerCount)
      .Method("AddClip", &Animator::AddClip, "(clip) Lets states playing this clip advance")
      .Method("HasState", &Animator::HasState, "(layer, stateName)")
      .Method("Play", &Animator::Play, "(stateName, layer, normalizedTime) false when the layer has no such state")
      .Method("GetCurrentStateName", [](const Animator& a, std::optional<int> layer) { return a.currentStateName(layer.value_or(0)); },
              "(layer) The current state's name, \"\" for none")
      .Method("GetNormalizedTime", [](const Animator& a, std::optional<int> layer) { return a.normalizedTime(layer.value_or(0)); },
              "(layer) The current state's normalised time");
}

}  // namespace shell
