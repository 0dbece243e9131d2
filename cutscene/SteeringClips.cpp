#include "cutscene/SteeringClips.h"

#include "cutscene/TimeLineManager.h"

namespace shell::GameEngine::Timeline {

void CircleStartBehavior::OnEntered(const ClipFrame& frame) {
  // The loop mark is where the clip starts, not the first frame seen inside it: a frame
  // lands past the start on every re-entry after a loop-back, and recording that would
  // move the mark one frame further on each loop until it left the clip.
  if (PlayableDirector* d = director.Get()) TimeLineManager::Instance()->SetMarkTime(d->time() - frame.localTime);
}

void CircleWaitBehavior::OnEntered(const ClipFrame&) {
  TimeLineManager* m = TimeLineManager::Instance();
  if (m->SkipMarkBack()) {
    m->SetSkipMarkBack(false);
    return;
  }
  if (PlayableDirector* d = director.Get()) d->SetTime(m->MarkTime());
}

void JumpBehavior::OnEntered(const ClipFrame&) {
  if (PlayableDirector* d = director.Get()) d->SetTime(jumpTime);
}

void FinishGuideBehavior::OnEntered(const ClipFrame&) {
  if (isPost) return;
  isPost = true;
  TimeLineManager::Instance()->FinishEvent();
}

std::unique_ptr<ClipBehaviour> CircleStartClip::CreateBehaviour(PlayableDirector&) const {
  return std::make_unique<CircleStartBehavior>();
}
std::unique_ptr<ClipBehaviour> CirCleWaitClip::CreateBehaviour(PlayableDirector&) const {
  return std::make_unique<CircleWaitBehavior>();
}
std::unique_ptr<ClipBehaviour> JumpClip::CreateBehaviour(PlayableDirector&) const {
  auto b = std::make_unique<JumpBehavior>();
  b->jumpTime = jumpTime;
  return b;
}
std::unique_ptr<ClipBehaviour> FinishGuideClip::CreateBehaviour(PlayableDirector&) const {
  return std::make_unique<FinishGuideBehavior>();
}

}  // namespace shell::GameEngine::Timeline
