// Sound banks (files of the content server and the bundles): a bank file reads or is
// refused with BankError, and a read bank loads into the event audio, whose events,
// parameters and buses are then used by name. The first byte picks what the rest is:
//   even: a bank file;  odd: a bank description (JSON), packed with a short WAV for each
//   sound it names, as the packer does, so that the description's checks are reached.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AudioClip.h"
#include "platform/audio/EventSystem.h"
#include "platform/audio/SoundBank.h"
#include "platform/base/EngineLog.h"

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (EngineLog::SetMuted(true), true);
  (void)quiet;
  if (size == 0) return 0;
  std::vector<uint8_t> file;
  if (data[0] & 1) {
    static const std::vector<uint8_t> kPcm = {0, 0, 10, 0, 20, 0, 10, 0};
    static const std::vector<uint8_t> kWav = AudioClip::MakeWav(1, 8000, 16, kPcm);
    const std::string json(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
      std::map<std::string, std::vector<uint8_t>> sounds;
      for (const std::string& name : SoundBank::SoundsOf(json)) sounds[name] = kWav;
      file = SoundBank::Pack(json, sounds);
    } catch (const BankError&) {
      return 0;
    }
  } else {
    file.assign(data + 1, data + size);
    try {
      SoundBank::Read(file);
    } catch (const BankError&) {
      return 0;
    }
  }
  EventSystem& events = EventSystem::Instance();
  events.SetFileReader([&](const std::string&) -> std::optional<std::vector<uint8_t>> { return file; });
  if (!events.LoadBank("fuzz", "")) __builtin_trap();  // it read above, and nothing else is loaded
  auto bank = SoundBank::Read(file);
  for (const BankEvent& e : bank->events) {
    EventHandle h = events.CreateInstance(e.path);
    if (!h) __builtin_trap();
    if (e.id && events.PathOf(events.CreateInstance(e.id)) != e.path) __builtin_trap();
    events.SetVolume(h, 0.5f);
    events.Release(h);
  }
  for (const BankParameter& p : bank->parameters) {
    for (const std::string& label : p.labels) events.SetParameterByLabel(p.name, label);
    events.SetParameter(p.name, p.max + 1);
    if (auto v = events.GetParameter(p.name); !v || *v > p.max) __builtin_trap();
  }
  for (const BankBus& b : bank->buses) events.SetBusVolume(b.path, 0.25f);
  events.UnloadAll();
  if (events.LiveInstances() != 0) __builtin_trap();
  return 0;
}
