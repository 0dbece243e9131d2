#include "platform/assets/AudioClip.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(AudioClip) {
  lua::Class<AudioClip>("AudioClip", "PCM samples with their format")
      .Property("name", [](const AudioClip& c) { return c.name(); })
      .Property("length", &AudioClip::length, "Seconds")
      .Property("channels", &AudioClip::channels)
      .Property("frequency", &AudioClip::frequency)
      .Property("samples", &AudioClip::samples, "Sample frames per channel");
}

}  // namespace shell
