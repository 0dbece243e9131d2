#include "platform/audio/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/base/EngineLog.h"

namespace shell {
namespace {

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

EventSystem& EventSystem::Instance() {
  static EventSystem system;
  return system;
}

bool EventSystem::LoadBank(const std::string& name, const std::string& folder) {
  if (banks_.count(name)) return true;
  const std::string path = folder.empty() ? name + ".bank" : folder + "/" + name + ".bank";
  std::optional<std::vector<uint8_t>> bytes = reader_ ? reader_(path) : ReadFile(path);
  if (!bytes) {
    EngineLog::Write(LogType::Error, "sound bank not found: " + path);
    return false;
  }
  std::unique_ptr<SoundBank> bank;
  try {
    bank = SoundBank::Read(*bytes);
  } catch (const BankError& e) {
    EngineLog::Write(LogType::Error, "sound bank " + path + ": " + e.what());
    return false;
  }
  for (auto& e : bank->events)
    if (events_.count(e.path) || (e.id && ids_.count(e.id))) {
      EngineLog::Write(LogType::Error, "sound bank " + path + ": event " + e.path + " is already loaded");
      return false;
    }
  for (auto& p : bank->parameters)
    if (parameters_.count(p.name)) {
      EngineLog::Write(LogType::Error, "sound bank " + path + ": parameter " + p.name + " is already loaded");
      return false;
    }
  for (auto& b : bank->buses)
    if (b.path != "bus:/" && buses_.count(b.path)) {
      EngineLog::Write(LogType::Error, "sound bank " + path + ": bus " + b.path + " is already loaded");
      return false;
    }
  for (auto& e : bank->events) {
    events_[e.path] = {&e, bank.get()};
    if (e.id) ids_[e.id] = e.path;
  }
  for (auto& p : bank->parameters) parameters_[p.name] = p;
  for (auto& b : bank->buses) buses_[b.path] = b.volume;
  banks_[name] = std::move(bank);
  Regain();
  return true;
}

void EventSystem::UnloadBank(const std::string& name) {
  auto it = banks_.find(name);
  if (it == banks_.end()) return;
  const SoundBank* bank = it->second.get();
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i] && slots_[i]->live && slots_[i]->bank == bank) Release({static_cast<uint32_t>(i), slots_[i]->generation});
  for (auto& e : bank->events) {
    events_.erase(e.path);
    if (e.id) ids_.erase(e.id);
  }
  for (auto& p : bank->parameters) parameters_.erase(p.name);
  for (auto& b : bank->buses)
    if (b.path != "bus:/") buses_.erase(b.path);
  banks_.erase(it);
}

void EventSystem::UnloadAll() {
  while (!banks_.empty()) UnloadBank(banks_.begin()->first);
}

EventSystem::Slot* EventSystem::Find(EventHandle h) const {
  if (h.index == 0 || h.index >= slots_.size()) return nullptr;
  Slot* in = slots_[h.index].get();
  return in && in->live && in->generation == h.generation ? in : nullptr;
}

EventHandle EventSystem::Create(const BankEvent* ev, const SoundBank* bank) {
  if (slots_.empty()) slots_.emplace_back();
  size_t index = 1;
  while (index < slots_.size() && slots_[index] && slots_[index]->live) ++index;
  if (index == slots_.size()) slots_.emplace_back();
  if (!slots_[index]) slots_[index] = std::make_unique<Slot>();
  Slot& in = *slots_[index];
  in.live = true;
  in.event = ev;
  in.bank = bank;
  in.volume = 1;
  return {static_cast<uint32_t>(index), in.generation};
}

EventHandle EventSystem::CreateInstance(const std::string& path) {
  auto it = events_.find(path);
  return it == events_.end() ? EventHandle{} : Create(it->second.first, it->second.second);
}

EventHandle EventSystem::CreateInstance(int32_t id) {
  auto it = ids_.find(id);
  return it == ids_.end() ? EventHandle{} : CreateInstance(it->second);
}

float EventSystem::GainOf(const Slot& in) const {
  float g = in.volume * in.event->volume;
  if (!in.event->volumeParameter.empty())
    if (auto p = GetParameter(in.event->volumeParameter)) g *= std::max(*p, 0.f);
  // The bus and every bus above it; a bus path no bank declared still sits under its parents.
  std::string path = in.event->bus;
  while (true) {
    if (auto it = buses_.find(path); it != buses_.end()) g *= it->second;
    if (path == "bus:/") break;
    size_t slash = path.rfind('/');
    path = slash <= 4 ? "bus:/" : path.substr(0, slash);
  }
  return g;
}

void EventSystem::Regain() {
  for (auto& s : slots_)
    if (s && s->live) s->voice.SetGain(GainOf(*s));
}

void EventSystem::Start(EventHandle h) {
  Slot* in = Find(h);
  if (!in) return;
  const BankEvent& ev = *in->event;
  size_t pick = 0;
  if (ev.play == EventPlay::Random && ev.sounds.size() > 1)
    pick = std::uniform_int_distribution<size_t>(0, ev.sounds.size() - 1)(random_);
  const AudioClip& clip = *in->bank->sounds.at(ev.sounds[pick]);
  in->voice.SetSamples({clip.FloatFrames(), clip.mixChannels(), clip.frequency()});
  in->voice.SetLoop(ev.play == EventPlay::Loop);
  in->voice.SetGain(GainOf(*in));
  in->voice.Play(0);
}

void EventSystem::Stop(EventHandle h) {
  if (Slot* in = Find(h)) in->voice.Stop();
}

void EventSystem::SetPaused(EventHandle h, bool paused) {
  Slot* in = Find(h);
  if (!in) return;
  if (paused) in->voice.Pause();
  else in->voice.UnPause();
}

void EventSystem::SetVolume(EventHandle h, float volume) {
  Slot* in = Find(h);
  if (!in) return;
  in->volume = std::isfinite(volume) ? std::max(volume, 0.f) : 0.f;
  in->voice.SetGain(GainOf(*in));
}

EventState EventSystem::State(EventHandle h) const {
  const Slot* in = Find(h);
  if (!in || !in->voice.active()) return EventState::Stopped;
  return in->voice.paused() ? EventState::Paused : EventState::Playing;
}

std::string EventSystem::PathOf(EventHandle h) const {
  const Slot* in = Find(h);
  return in ? in->event->path : std::string();
}

void EventSystem::Release(EventHandle h) {
  Slot* in = Find(h);
  if (!in) return;
  in->voice.Stop();
  in->live = false;
  in->event = nullptr;
  in->bank = nullptr;
  ++in->generation;
}

bool EventSystem::SetParameter(const std::string& name, float value) {
  auto it = parameters_.find(name);
  if (it == parameters_.end() || std::isnan(value)) return false;
  it->second.value = std::clamp(value, it->second.min, it->second.max);
  Regain();
  return true;
}

bool EventSystem::SetParameterByLabel(const std::string& name, const std::string& label) {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return false;
  auto& labels = it->second.labels;
  auto l = std::find(labels.begin(), labels.end(), label);
  if (l == labels.end()) return false;
  return SetParameter(name, it->second.min + static_cast<float>(l - labels.begin()));
}

std::optional<float> EventSystem::GetParameter(const std::string& name) const {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return std::nullopt;
  return it->second.value;
}

bool EventSystem::SetBusVolume(const std::string& path, float volume) {
  auto it = buses_.find(path);
  if (it == buses_.end() || std::isnan(volume)) return false;
  it->second = std::max(volume, 0.f);
  Regain();
  return true;
}

std::optional<float> EventSystem::GetBusVolume(const std::string& path) const {
  auto it = buses_.find(path);
  if (it == buses_.end()) return std::nullopt;
  return it->second;
}

size_t EventSystem::LiveInstances() const {
  size_t n = 0;
  for (auto& s : slots_) n += s && s->live;
  return n;
}

}  // namespace shell
