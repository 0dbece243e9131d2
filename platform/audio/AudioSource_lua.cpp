#include "platform/audio/AudioSource.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(AudioSource) {
  lua::Class<AudioSource>("AudioSource", "Plays one audio clip")
      .Base<Component>()
      .Property("clip", &AudioSource::clip, &AudioSource::SetClip)
      .Property("loop", &AudioSource::loop, &AudioSource::SetLoop)
      .Property("volume", &AudioSource::volume, &AudioSource::SetVolume, "0 to 1")
      .Property("mute", &AudioSource::mute, &AudioSource::SetMute)
      .Property("pitch", &AudioSource::pitch, &AudioSource::SetPitch, "Playback speed, -3 to 3")
      .Property("isPlaying", &AudioSource::isPlaying)
      .Property("time", &AudioSource::time, &AudioSource::SetTime, "Seconds into the clip")
      .Method("Play", &AudioSource::Play)
      .Method("PlayDelayed", &AudioSource::PlayDelayed, "(delay) Starts after delay seconds")
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method("Stop", &AudioSource::Stop);
}

}  // namespace shell
