#pragma once
// Finger input of the current engine. Finger events come from tests, from scripts and from
// replay sources; each frame the first reader drains them (queued events first, then what
// every source releases for the frame's time) and every reader of that frame sees the same
// list. Main thread only.
#include <functional>
#include <vector>

#include "platform/base/Math.h"

namespace shell {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct FingerEvent {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vector2 position;  // screen pixels, origin at the bottom left
};

class TouchInput {
 public:
  static constexpr int kMaxFingers = 10;

  // Queues an event for the next frame's touch processing. Throws std::invalid_argument
  // for a finger id outside 0..9 or a position that is not finite.
  static void Feed(const FingerEvent& event);
  static void Down(int fingerId, float x, float y) { Feed({fingerId, TouchPhase::Began, {x, y}}); }
  static void Move(int fingerId, float x, float y) { Feed({fingerId, TouchPhase::Moved, {x, y}}); }
  static void Up(int fingerId, float x, float y) { Feed({fingerId, TouchPhase::Ended, {x, y}}); }
  static void Cancel(int fingerId, float x, float y) { Feed({fingerId, TouchPhase::Canceled, {x, y}}); }

  // The events of the current frame, in the order they happened.
  static const std::vector<FingerEvent>& FrameEvents();

  // A source appends the events due at `now` (the engine's unscaled time) to `out`.
  using Source = std::function<void(double now, std::vector<FingerEvent>& out)>;
  static int AddSource(Source source);
  static void RemoveSource(int id);
  // The mouse wheel of desktop hosts: the value of the "Mouse ScrollWheel" axis until changed.
  static float ScrollWheel();
  static void SetScrollWheel(float value);

  // Drops queued events and sources, and rests the wheel.
  static void Reset();
};

}  // namespace shell
