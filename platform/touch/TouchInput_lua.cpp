#include "platform/touch/TouchInput.h"

#include <map>
#include <memory>

#include "platform/lua/Lua.h"
#include "platform/touch/TouchReplay.h"

namespace shell {
namespace {
// Replays started from scripts, by id; each plays until finished or stopped.
std::map<int, std::unique_ptr<TouchReplay::Playback>>& Playbacks() {
  static std::map<int, std::unique_ptr<TouchReplay::Playback>> p;
  return p;
}
int StartPlayback(std::vector<TouchReplay::Entry> entries) {
  static int nextId = 1;
  std::erase_if(Playbacks(), [](const auto& p) { return p.second->Finished(); });
  Playbacks()[nextId] = TouchReplay::Play(std::move(entries));
  return nextId++;
}
}  // namespace

LUMORA_LUA_BINDING(TouchInput) {
  lua::Class<TouchInput>("TouchInput", "Finger events for the gesture recogniser, from scripts and replays")
      .Static("Down", &TouchInput::Down, "(finger, x, y) A finger touches at pixels (x, y), delivered next frame")
      .Static("Move", &TouchInput::Move, "(finger, x, y) A finger moves")
      .Static("Up", &TouchInput::Up, "(finger, x, y) A finger leaves the screen")
      .Static("Cancel", &TouchInput::Cancel, "(finger, x, y) The platform cancels a finger")
      .StaticProperty("ScrollWheel", &TouchInput::ScrollWheel, &TouchInput::SetScrollWheel,
                      "The mouse wheel axis of desktop hosts")
      .Static("PlayReplay", [](std::string path) { return StartPlayback(TouchReplay::Load(path)); },
              "(path) Plays a replay file from the next frame; returns its id")
      .Static("PlayReplayText", [](std::string text) { return StartPlayback(TouchReplay::Parse(text)); },
              "(text) Plays replay text from the next frame; returns its id")
      .Static("IsReplayFinished",
              [](int id) {
                auto it = Playbacks().find(id);
                return it == Playbacks().end() || it->second->Finished();
              },
              "(id) Whether a replay has delivered every event")
      .Static("StopReplay", [](int id) { Playbacks().erase(id); }, "(id) Stops a replay");
}

}  // namespace shell
