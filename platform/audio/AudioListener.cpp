#include "platform/audio/AudioListener.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioMixer.h"

namespace shell {

void AudioListener::SetVolume(float volume) {
  volume_ = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
  if (AudioMixer* m = AudioMixer::Current()) m->SetMasterGain(MasterGain());
}

void AudioListener::SetPause(bool pause) {
  pause_ = pause;
  if (AudioMixer* m = AudioMixer::Current()) m->SetMasterGain(MasterGain());
}

}  // namespace shell
