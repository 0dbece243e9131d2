#pragma once
// Runtime side of a timeline: the behaviour a clip asset creates when a director builds its
// evaluation graph, and the mixer a track creates to blend its active clips by weight.
// Main thread only.
#include <vector>

#include "platform/scene/Object.h"

namespace shell {

class PlayableDirector;
class ClipAsset;

// What a clip behaviour is told each time it is notified.
struct ClipFrame {
  PlayableDirector* director = nullptr;
  double localTime = 0;  // seconds since the clip's start
  double duration = 0;   // the clip's length
  float weight = 1;      // blend weight in [0, 1]
  double deltaTime = 0;  // director time advanced this frame (0 for a manual evaluation)
};

class ClipBehaviour {
 public:
  virtual ~ClipBehaviour() = default;
  // The graph was built (before any frame); `director` plays it.
  virtual void OnGraphStart(PlayableDirector& /*director*/) {}
  // The director's time entered the clip.
  virtual void OnEntered(const ClipFrame& /*frame*/) {}
  // Every evaluated frame while the clip is active (after OnEntered on its first frame).
  virtual void PrepareFrame(const ClipFrame& /*frame*/) {}
  // The director's time left the clip, or the director paused or stopped while it was active.
  virtual void OnExited(const ClipFrame& /*frame*/) {}
  // The graph is being torn down.
  virtual void OnDestroy() {}
};

// One active clip as a mixer sees it.
struct MixInput {
  ClipBehaviour* behaviour = nullptr;
  const ClipAsset* clip = nullptr;
  float weight = 0;
  double localTime = 0;
  double duration = 0;
};

class TrackMixer {
 public:
  virtual ~TrackMixer() = default;
  // Every evaluated frame with every clip of the track (inactive ones at weight 0), after
  // the clips' own PrepareFrame. `binding` is the object bound to the track, or null.
  virtual void ProcessFrame(PlayableDirector& /*director*/, Object* /*binding*/,
                            const std::vector<MixInput>& /*inputs*/) {}
  virtual void OnPause(PlayableDirector& /*director*/) {}
  virtual void OnGraphStop(PlayableDirector& /*director*/) {}
  virtual void OnDestroy(Object* /*binding*/) {}
};

}  // namespace shell
