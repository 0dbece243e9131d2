#include "platform/audio/SoundBank.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/assets/AssetData.h"
#include "platform/base/BoundedJson.h"

namespace shell {
namespace {

using json = nlohmann::json;
constexpr char kMagic[4] = {'L', 'B', 'N', 'K'};
constexpr uint32_t kVersion = 1;

std::string Str(const json& j, const char* key, const std::string& where, bool required, std::string def = {}) {
  if (!j.contains(key)) {
    if (required) throw BankError(where + ": missing \"" + key + "\"");
    return def;
  }
  if (!j[key].is_string()) throw BankError(where + ": \"" + key + "\" must be a string");
  return j[key].get<std::string>();
}

float Num(const json& j, const char* key, const std::string& where, float def) {
  if (!j.contains(key)) return def;
  if (!j[key].is_number()) throw BankError(where + ": \"" + key + "\" must be a number");
  const double v = j[key].get<double>();
  if (!std::isfinite(v) || std::fabs(v) > 1e9) throw BankError(where + ": \"" + key + "\" is out of range");
  return static_cast<float>(v);
}

const json& Array(const json& j, const char* key, const std::string& where) {
  static const json empty = json::array();
  if (!j.contains(key)) return empty;
  if (!j[key].is_array()) throw BankError(where + ": \"" + key + "\" must be an array");
  return j[key];
}

}  // namespace

std::unique_ptr<SoundBank> SoundBank::Parse(const std::string& text) {
  json j = BoundedJson::ParseOrDiscarded(text);
  if (j.is_discarded() || !j.is_object()) throw BankError("bank description is not a JSON object");
  auto bank = std::make_unique<SoundBank>();
  bank->name = Str(j, "bank", "bank", true);
  std::set<std::string> busPaths, paramNames, eventPaths;
  std::set<int32_t> ids;
  for (auto& b : Array(j, "buses", "bank")) {
    const std::string where = "bus " + std::to_string(bank->buses.size());
    if (!b.is_object()) throw BankError(where + ": must be an object");
    BankBus bus{Str(b, "path", where, true), Num(b, "volume", where, 1)};
    if (!bus.path.starts_with("bus:/")) throw BankError(where + ": path must start with bus:/");
    if (bus.volume < 0) throw BankError(where + ": volume must not be negative");
    if (!busPaths.insert(bus.path).second) throw BankError(where + ": duplicate bus " + bus.path);
    bank->buses.push_back(std::move(bus));
  }
  for (auto& p : Array(j, "parameters", "bank")) {
    const std::string where = "parameter " + std::to_string(bank->parameters.size());
    if (!p.is_object()) throw BankError(where + ": must be an object");
    BankParameter param;
    param.name = Str(p, "name", where, true);
    param.min = Num(p, "min", where, 0);
    param.max = Num(p, "max", where, 1);
    param.value = Num(p, "default", where, param.min);
    if (param.max < param.min) throw BankError(where + ": max below min");
    if (param.value < param.min || param.value > param.max) throw BankError(where + ": default outside the range");
    for (auto& l : Array(p, "labels", where)) {
      if (!l.is_string()) throw BankError(where + ": labels must be strings");
      param.labels.push_back(l.get<std::string>());
    }
    if (!param.labels.empty() && param.min + static_cast<float>(param.labels.size() - 1) > param.max)
      throw BankError(where + ": more labels than values in the range");
    if (!paramNames.insert(param.name).second) throw BankError(where + ": duplicate parameter " + param.name);
    bank->parameters.push_back(std::move(param));
  }
  for (auto& e : Array(j, "events", "bank")) {
    std::string where = "event " + std::to_string(bank->events.size());
    if (!e.is_object()) throw BankError(where + ": must be an object");
    BankEvent ev;
    ev.path = Str(e, "path", where, true);
    where = ev.path;
    if (!ev.path.starts_with("event:/")) throw BankError(where + ": path must start with event:/");
    if (!eventPaths.insert(ev.path).second) throw BankError(where + ": duplicate event");
    if (e.contains("id")) {
      if (!e["id"].is_number_integer() || e["id"].get<int64_t>() <= 0 || e["id"].get<int64_t>() > INT32_MAX)
        throw BankError(where + ": id must be a positive 32-bit integer");
      ev.id = static_cast<int32_t>(e["id"].get<int64_t>());
      if (!ids.insert(ev.id).second) throw BankError(where + ": duplicate id " + std::to_string(ev.id));
    }
    ev.kind = Str(e, "kind", where, false, "sound");
    if (ev.kind != "sound" && ev.kind != "music" && ev.kind != "voice")
      throw BankError(where + ": kind must be sound, music or voice");
    ev.bus = Str(e, "bus", where, false, "bus:/");
    if (!ev.bus.starts_with("bus:/")) throw BankError(where + ": bus must start with bus:/");
    const std::string play = Str(e, "play", where, false, "single");
    if (play == "single") ev.play = EventPlay::Single;
    else if (play == "random") ev.play = EventPlay::Random;
    else if (play == "loop") ev.play = EventPlay::Loop;
    else throw BankError(where + ": play must be single, random or loop");
    for (auto& s : Array(e, "sounds", where)) {
      if (!s.is_string() || s.get<std::string>().empty()) throw BankError(where + ": sounds must be file names");
      ev.sounds.push_back(s.get<std::string>());
    }
    if (ev.sounds.empty()) throw BankError(where + ": no sounds");
    if (ev.play != EventPlay::Random && ev.sounds.size() != 1)
      throw BankError(where + ": only a random event has more than one sound");
    ev.volume = Num(e, "volume", where, 1);
    if (ev.volume < 0) throw BankError(where + ": volume must not be negative");
    ev.volumeParameter = Str(e, "volumeParameter", where, false);
    bank->events.push_back(std::move(ev));
  }
  return bank;
}

std::vector<std::string> SoundBank::SoundsOf(const std::string& json) {
  std::set<std::string> names;
  const auto bank = Parse(json);
  for (auto& e : bank->events) names.insert(e.sounds.begin(), e.sounds.end());
  return {names.begin(), names.end()};
}

std::vector<uint8_t> SoundBank::Pack(const std::string& json, const std::map<std::string, std::vector<uint8_t>>& sounds) {
  std::vector<std::string> needed = SoundsOf(json);
  AssetDataWriter w;
  w.Raw({reinterpret_cast<const uint8_t*>(kMagic), 4});
  w.U32(kVersion);
  w.U32(static_cast<uint32_t>(json.size()));
  w.Raw({reinterpret_cast<const uint8_t*>(json.data()), json.size()});
  w.U32(static_cast<uint32_t>(needed.size()));
  for (auto& name : needed) {
    auto it = sounds.find(name);
    if (it == sounds.end()) throw BankError("missing sound " + name);
    w.U32(static_cast<uint32_t>(name.size()));
    w.Raw({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    w.U32(static_cast<uint32_t>(it->second.size()));
    w.Raw(it->second);
  }
  std::vector<uint8_t> file = w.Take();
  Read(file);  // the sounds decode
  return file;
}

std::unique_ptr<SoundBank> SoundBank::Read(std::span<const uint8_t> file) {
  try {
    AssetDataReader r(file);
    auto magic = r.Raw(4);
    if (std::memcmp(magic.data(), kMagic, 4) != 0) throw BankError("not a sound bank");
    if (r.U32() != kVersion) throw BankError("unsupported sound bank version");
    const uint32_t jsonSize = r.U32();
    if (jsonSize > r.remaining()) throw BankError("truncated sound bank");
    auto text = r.Raw(jsonSize);
    auto bank = Parse(std::string(text.begin(), text.end()));
    const uint32_t count = r.U32();
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t n = r.U32();
      if (n > r.remaining()) throw BankError("truncated sound bank");
      auto nameBytes = r.Raw(n);
      std::string name(nameBytes.begin(), nameBytes.end());
      const uint32_t size = r.U32();
      if (size > r.remaining()) throw BankError("truncated sound bank");
      try {
        bank->sounds[name] = AudioClip::Decode(name, r.Raw(size));
      } catch (const AssetDataError& e) {
        throw BankError("sound " + name + ": " + e.what());
      }
    }
    if (r.remaining() != 0) throw BankError("trailing bytes after the sounds");
    for (auto& e : bank->events)
      for (auto& s : e.sounds)
        if (!bank->sounds.count(s)) throw BankError(e.path + ": sound " + s + " is not in the bank");
    return bank;
  } catch (const AssetDataError& e) {
    throw BankError(std::string("truncated sound bank: ") + e.what());
  }
}

}  // namespace shell
