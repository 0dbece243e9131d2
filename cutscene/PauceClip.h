#pragma once
// Pause marks: clips on the "Pauce" track that pause a guided timeline at their start
// unless the manager's rule lets playback run through (see TimeLineManager).
#include <memory>

#include "platform/timeline/PlayableDirector.h"

namespace shell::GameEngine::Timeline {

class PauceMarkBehaviour final : public ClipBehaviour {
 public:
  Ref<PlayableDirector> director;
  int Id = 0;
  bool finishGuideStep = false;
  void OnGraphStart(PlayableDirector& d) override;
  void OnEntered(const ClipFrame& frame) override;
};

class PauceClip final : public ClipAsset {
 public:
  int Id = 0;
  bool finishGuideStep = false;
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector& director) const override;
};

}  // namespace shell::GameEngine::Timeline
