#pragma once
// Sound banks of the event audio: events (by path and id) that play sounds, global
// parameters with ranges and labels, and buses. Authored as JSON beside the sounds, packed
// into one file with the sounds (docs/SOUND_BANKS.md). Reading validates everything once.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/AudioClip.h"

namespace shell {

class BankError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class EventPlay { Single, Random, Loop };

struct BankEvent {
  std::string path;        // "event:/UI/Click"
  int32_t id = 0;          // 0: none
  std::string kind;        // "sound", "music" or "voice"
  std::string bus;         // "bus:/Sound"; default the master bus "bus:/"
  EventPlay play = EventPlay::Single;
  std::vector<std::string> sounds;  // names of the bank's sounds
  float volume = 1;
  std::string volumeParameter;  // global parameter scaling the volume, or ""
};

struct BankParameter {
  std::string name;
  float min = 0, max = 1, value = 0;
  std::vector<std::string> labels;  // label i sets the value min + i
};

struct BankBus {
  std::string path;
  float volume = 1;
};

class SoundBank {
 public:
  std::string name;
  std::vector<BankEvent> events;
  std::vector<BankParameter> parameters;
  std::vector<BankBus> buses;
  std::map<std::string, std::unique_ptr<AudioClip>> sounds;

  // Checks the JSON description against `sounds` (name -> WAV or Ogg bytes) and returns the
  // packed bank file. Throws BankError naming what is wrong.
  static std::vector<uint8_t> Pack(const std::string& json, const std::map<std::string, std::vector<uint8_t>>& sounds);
  // Reads a packed bank file. Throws BankError.
  static std::unique_ptr<SoundBank> Read(std::span<const uint8_t> file);
  // The names of the sounds a JSON description refers to. Throws BankError.
  static std::vector<std::string> SoundsOf(const std::string& json);

 private:
  static std::unique_ptr<SoundBank> Parse(const std::string& json);
};

}  // namespace shell
