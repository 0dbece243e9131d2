// Touch replay text (files given on the command line, texts from scripts): it parses into
// entries or is refused with TouchReplayError. Every entry must be an event that
// TouchInput::Feed accepts, in time order; the entries are then played through a gesture
// recogniser over a few frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"
#include "platform/touch/GestureRecognizer.h"
#include "platform/touch/TouchInput.h"
#include "platform/touch/TouchReplay.h"
#include "tests/support/EngineHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (shell::EngineLog::SetMuted(true), true);
  (void)quiet;
  static shell::test::VirtualEngine engine(0.125);
  std::vector<shell::TouchReplay::Entry> entries;
  try {
    entries = shell::TouchReplay::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const shell::TouchReplayError&) {
    return 0;
  }
  double last = 0;
  for (const auto& e : entries) {
    if (!std::isfinite(e.time) || e.time < last) __builtin_trap();
    last = e.time;
    try {
      shell::TouchInput::Feed(e.event);
    } catch (const std::invalid_argument&) {
      __builtin_trap();  // the replay holds an event no other source could give
    }
  }
  shell::TouchInput::Reset();
  shell::SceneObject* o = shell::SceneObject::Create("gestures");
  o->AddComponent<shell::GestureRecognizer>();
  {
    auto playback = shell::TouchReplay::Play(std::move(entries));
    for (int i = 0; i < 24 && !playback->Finished(); ++i) engine.Step();
  }
  shell::SceneObject::DestroyImmediate(o);
  shell::TouchInput::Reset();
  return 0;
}
