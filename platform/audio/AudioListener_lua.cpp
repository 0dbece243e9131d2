#include "platform/audio/AudioListener.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(AudioListener) {
  lua::Class<AudioListener>("AudioListener", "The ear of the scene; its volume scales all audio")
      .Base<Component>()
      .StaticProperty("volume", &AudioListener::volume, &AudioListener::SetVolume, "0 to 1")
      .StaticProperty("pause", &AudioListener::pause, &AudioListener::SetPause, "Silences every source while true");
}

}  // namespace shell
