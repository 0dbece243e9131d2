#include "audio/FmodAudioExtend.h"
#include "platform/lua/Lua.h"

namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend {

LUMORA_LUA_BINDING(FmodAudioExtend) {
  lua::Class<FmodAudioExtend>("FmodAudioExtend", "One music player and the sound players, with play ids")
      .Namespace("LumoraEngine.ThirdPart.FMod.FmodExtend")
      .Property("MusicFmod", &FmodAudioExtend::MusicFmod, "The music player")
      .Property("MusicVolume", &FmodAudioExtend::MusicVolume)
      .Field("reduceMusic", &FmodAudioExtend::reduceMusic, "How much a ducking sound lowers the music")
      .Field("musicVolume", &FmodAudioExtend::musicVolume)
      .Field("soundVolume", &FmodAudioExtend::soundVolume)
      .Method("PlayMusic", &FmodAudioExtend::PlayMusic, "(path, isLoop, delay) Returns the music id")
      .Method("PauseMusic", &FmodAudioExtend::PauseMusic, "(musicId, pause)")
      .Method("PauseAllMusic", &FmodAudioExtend::PauseAllMusic, "(pause)")
      .Method("StopMusic", &FmodAudioExtend::StopMusic, "(musicId)")
      .Method("StopAllMusic", &FmodAudioExtend::StopAllMusic)
      .Method("PlaySound", &FmodAudioExtend::PlaySound, "(path, isReduceMusic, mutex) Returns the sound id")
      .Method("StopCurPlaySound", &FmodAudioExtend::StopCurPlaySound, "(path) Stops every player of that event")
      .Method("PauseAllSound", &FmodAudioExtend::PauseAllSound, "(pause)")
      .Method("StopSound", &FmodAudioExtend::StopSound, "(soundId) True when a player had that id")
      .Method("StopAllSound", &FmodAudioExtend::StopAllSound)
      .Method("PauseAllAudio", &FmodAudioExtend::PauseAllAudio, "(pause) Music, then sounds")
      .Method("StopAllAudio", &FmodAudioExtend::StopAllAudio, "Music, then sounds")
      .Method("GetOrCreateFreeFmodBehaviour", &FmodAudioExtend::GetOrCreateFreeFmodBehaviour)
      .Method("OnReduceMusic", &FmodAudioExtend::OnReduceMusic, "(fmodBehaviour) Ducks the music while it plays");
}

}  // namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend
