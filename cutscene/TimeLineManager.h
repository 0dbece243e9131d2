#pragma once
// Steers guided (tutorial) timelines: starts a director at a numbered pause mark, keeps the
// mark playback started at and the mark it last paused at, the loop-mark time the loop
// clips use, and raises a finish event at the end of a tutorial step. Main thread only.
#include <functional>
#include <map>
#include <vector>

#include "cutscene/MonoSingleton.h"
#include "platform/timeline/PlayableDirector.h"

namespace shell::GameEngine::Timeline {

// The stream name of the track that holds the pause marks.
inline constexpr const char* kPauseTrackName = "Pauce";

class TimeLineManager final : public MonoSingleton<TimeLineManager> {
 public:
  int CurId() const { return curId; }
  void SetCurId(int v) { curId = v; }
  int CurPauseId() const { return curPauseId; }
  void SetCurPauseId(int v) { curPauseId = v; }
  double MarkTime() const { return markTime; }
  void SetMarkTime(double v) { markTime = v; }
  bool SkipMarkBack() const { return skipMarkBack; }
  void SetSkipMarkBack(bool v) { skipMarkBack = v; }
  double SkipTime() const { return skipTime; }
  void SetSkipTime(double v) { skipTime = v; }

  // Pause-mark id -> start time of its clip on the pause track of the last timeline scanned.
  std::map<int, double> TimelineId;

  // Plays `director`, first moving it to the pause mark `Id` (> 0, not the current one).
  // Throws std::invalid_argument when the pause track holds two marks with one id.
  void PlayTimeLine(PlayableDirector* director, int Id);
  // Whether the mark `id` may pause now; if so it becomes the current pause id.
  bool PauseTimeLine(int id);
  // Binds `tarObj` to the first virtual-camera track of `director`.
  void SetFirstTruckBinding(PlayableDirector* director, Object* tarObj);
  // Calls the finish listeners (in the order added), then drops them all.
  void FinishEvent();
  void ClearFinishEvent();
  void Clear();

  using Listener = std::function<void()>;
  // Adds a listener; `tag` identifies it for removal.
  void add_onFinished(Listener listener, const void* tag = nullptr);
  // Removes the latest listener carrying `tag`.
  void remove_onFinished(const void* tag);
  size_t FinishListenerCount() const { return onFinished.size(); }

 private:
  int curId = 0;
  int curPauseId = 0;
  double markTime = 0;
  bool skipMarkBack = false;
  double skipTime = 0;
  struct Entry {
    Listener fn;
    const void* tag;
  };
  std::vector<Entry> onFinished;
};

// The default stream name of the virtual-camera track.
inline constexpr const char* kVirtualCameraTrackName = "Virtual Camera Track";

}  // namespace shell::GameEngine::Timeline
