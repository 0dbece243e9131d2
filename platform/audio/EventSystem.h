#pragma once
// The event audio: loaded sound banks, event instances that play their sounds through the
// mixer, global parameters and buses. An instance's volume is its own volume times its
// event's volume, the value of the event's volume parameter, and the volumes of its bus and
// the buses above it (by path: "bus:/Sound/UI" sits under "bus:/Sound", all under the
// master bus "bus:/"). Instances are named by handles; a handle of a released instance is
// invalid and every call with it does nothing. Process-wide; main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/AudioVoice.h"
#include "platform/audio/SoundBank.h"

namespace shell {

struct EventHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  constexpr bool operator==(const EventHandle&) const = default;
  explicit constexpr operator bool() const { return index != 0; }
};

enum class EventState { Playing, Paused, Stopped };

class EventSystem {
 public:
  static EventSystem& Instance();

  // Reads a bank file; null when there is none. Installed by the layer that knows the
  // resource areas; the default reads the file system.
  using FileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& path)>;
  void SetFileReader(FileReader reader) { reader_ = std::move(reader); }

  // Loads folder + "/" + name + ".bank" (name + ".bank" for an empty folder). Returns false
  // with an engine log line when it is missing or broken, or when another loaded bank
  // declares one of its events, buses or parameters. A loaded name loads again as a no-op.
  bool LoadBank(const std::string& name, const std::string& folder);
  // Stops the bank's instances and forgets it.
  void UnloadBank(const std::string& name);
  void UnloadAll();
  bool IsBankLoaded(const std::string& name) const { return banks_.count(name) > 0; }

  // A new instance of an event; an invalid handle for an unknown path or id.
  EventHandle CreateInstance(const std::string& path);
  EventHandle CreateInstance(int32_t id);
  bool IsValid(EventHandle h) const { return Find(h) != nullptr; }
  void Start(EventHandle h);
  void Stop(EventHandle h);
  void SetPaused(EventHandle h, bool paused);
  void SetVolume(EventHandle h, float volume);
  EventState State(EventHandle h) const;
  // The event path of an instance, or "".
  std::string PathOf(EventHandle h) const;
  // Releases the instance; the handle becomes invalid. A playing instance stops.
  void Release(EventHandle h);

  // Global parameters: set by value (clamped to the range) or by label. False for an
  // unknown name or label.
  bool SetParameter(const std::string& name, float value);
  bool SetParameterByLabel(const std::string& name, const std::string& label);
  std::optional<float> GetParameter(const std::string& name) const;
  // Buses: the master bus "bus:/" always exists. False for an unknown path.
  bool SetBusVolume(const std::string& path, float volume);
  std::optional<float> GetBusVolume(const std::string& path) const;

  size_t LiveInstances() const;

 private:
  struct Slot {
    uint32_t generation = 1;
    bool live = false;
    const BankEvent* event = nullptr;
    const SoundBank* bank = nullptr;
    float volume = 1;
    AudioVoice voice;
  };
  Slot* Find(EventHandle h) const;
  EventHandle Create(const BankEvent* ev, const SoundBank* bank);
  float GainOf(const Slot& in) const;
  void Regain();

  FileReader reader_;
  std::map<std::string, std::unique_ptr<SoundBank>> banks_;
  std::map<std::string, std::pair<const BankEvent*, const SoundBank*>> events_;
  std::map<int32_t, std::string> ids_;
  std::map<std::string, BankParameter> parameters_;
  std::map<std::string, float> buses_{{"bus:/", 1.f}};
  std::vector<std::unique_ptr<Slot>> slots_;  // index 0 unused
  std::minstd_rand random_{7};
};

}  // namespace shell
