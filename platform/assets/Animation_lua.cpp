#include "platform/assets/Animation.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Animation) {
  lua::Class<Animation>("Animation", "Plays clips held by name, one of them the default clip")
      .Property("clip", &Animation::clip, &Animation::SetClip, "The default clip")
      .Property("isPlaying", &Animation::isPlaying)
      .Property("clipCount", [](const Animation& a) { return int32_t(a.clipCount()); })
      .Method("AddClip", [](Animation& a, AnimationClip* c, std::optional<std::string> name) { a.AddClip(c, name.value_or("")); },
              "(clip, name) Known under name (its own name when omitted)")
      .Method("Play", [](Animation& a, std::optional<std::string> name) { return name ? a.Play(*name) : a.Play(); },
              "(name) The named or the default clip from its start; false when there is none")
      .Method("Stop", &Animation::Stop)
      .Method("GetSpeed", [](Animation& a, std::string name) {
                Animation::State* s = a.GetState(name);
                if (!s) throw std::invalid_argument("the animation has no clip named '" + name + "'");
                return s->speed;
              }, "(name) Playback speed of a clip")
      .Method("GetTime", [](Animation& a, std::string name) {
                Animation::State* s = a.GetState(name);
                if (!s) throw std::invalid_argument("the animation has no clip named '" + name + "'");
                return s->time;
              }, "(name) Seconds played of a clip");
}

}  // namespace shell
