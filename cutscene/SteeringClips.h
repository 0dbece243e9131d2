#pragma once
// Clips that steer the director: loop start and loop wait (repeat the stretch between them
// until a script sets SkipMarkBack), jump to a time, and the tutorial-step finish event.
#include <memory>

#include "platform/timeline/PlayableDirector.h"

namespace shell::GameEngine::Timeline {

class CircleStartBehavior final : public ClipBehaviour {
 public:
  Ref<PlayableDirector> director;
  void OnGraphStart(PlayableDirector& d) override { director = &d; }
  void OnEntered(const ClipFrame& frame) override;
};
class CircleStartClip final : public ClipAsset {
 public:
  static constexpr double kDefaultDuration = 2.0;
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector&) const override;
};

class CircleWaitBehavior final : public ClipBehaviour {
 public:
  Ref<PlayableDirector> director;
  void OnGraphStart(PlayableDirector& d) override {
    if (!director) director = &d;
  }
  void OnEntered(const ClipFrame& frame) override;
};
class CirCleWaitClip final : public ClipAsset {
 public:
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector&) const override;
};

class JumpBehavior final : public ClipBehaviour {
 public:
  double jumpTime = 0;
  Ref<PlayableDirector> director;
  void OnGraphStart(PlayableDirector& d) override {
    if (!director) director = &d;
  }
  void OnEntered(const ClipFrame& frame) override;
};
class JumpClip final : public ClipAsset {
 public:
  static constexpr double kDefaultDuration = 0.5;
  double jumpTime = 0;
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector&) const override;
};

class FinishGuideBehavior final : public ClipBehaviour {
 public:
  bool isPost = false;
  Ref<PlayableDirector> director;
  void OnGraphStart(PlayableDirector& d) override {
    if (!director) director = &d;
  }
  void OnEntered(const ClipFrame& frame) override;
};
class FinishGuideClip final : public ClipAsset {
 public:
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector&) const override;
};

}  // namespace shell::GameEngine::Timeline
