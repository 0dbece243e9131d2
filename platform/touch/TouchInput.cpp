#include "platform/touch/TouchInput.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/scene/Engine.h"

namespace shell {
namespace {
struct State {
  std::vector<FingerEvent> queued;
  std::vector<FingerEvent> frame;
  const Engine* engine = nullptr;
  int64_t frameNumber = -1;
  std::vector<std::pair<int, TouchInput::Source>> sources;
  int nextSourceId = 1;
  float wheel = 0;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

void TouchInput::Feed(const FingerEvent& e) {
  if (e.fingerId < 0 || e.fingerId >= kMaxFingers)
    throw std::invalid_argument("finger id " + std::to_string(e.fingerId) + " is outside 0..9");
  if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y))
    throw std::invalid_argument("finger position is not a finite number");
  S().queued.push_back(e);
}

const std::vector<FingerEvent>& TouchInput::FrameEvents() {
  State& s = S();
  Engine* engine = Engine::Current();
  int64_t frame = engine ? engine->frameCount() : -1;
  if (engine != s.engine || frame != s.frameNumber) {
    s.engine = engine;
    s.frameNumber = frame;
    s.frame.clear();
    s.frame.swap(s.queued);
    double now = engine ? engine->unscaledTime() : 0;
    auto sources = s.sources;  // a source may remove itself
    for (auto& [id, source] : sources) source(now, s.frame);
  }
  return s.frame;
}

int TouchInput::AddSource(Source source) {
  State& s = S();
  s.sources.emplace_back(s.nextSourceId, std::move(source));
  return s.nextSourceId++;
}

void TouchInput::RemoveSource(int id) { std::erase_if(S().sources, [id](const auto& p) { return p.first == id; }); }

float TouchInput::ScrollWheel() { return S().wheel; }
void TouchInput::SetScrollWheel(float value) { S().wheel = std::isfinite(value) ? value : 0; }

void TouchInput::Reset() {
  State& s = S();
  s.wheel = 0;
  s.queued.clear();
  s.frame.clear();
  s.sources.clear();
  s.engine = nullptr;
  s.frameNumber = -1;
}

}  // namespace shell
