#include "cutscene/PauceClip.h"

#include "cutscene/TimeLineManager.h"

namespace shell::GameEngine::Timeline {

void PauceMarkBehaviour::OnGraphStart(PlayableDirector& d) {
  if (!director) director = &d;
}

void PauceMarkBehaviour::OnEntered(const ClipFrame& frame) {
  PlayableDirector* d = director.Get();
  if (!d) return;
  TimeLineManager* m = TimeLineManager::Instance();
  if (!m->PauseTimeLine(Id)) return;
  d->Pause();
  d->SetTime(d->time() - frame.localTime);
  if (finishGuideStep) m->FinishEvent();
}

std::unique_ptr<ClipBehaviour> PauceClip::CreateBehaviour(PlayableDirector&) const {
  auto b = std::make_unique<PauceMarkBehaviour>();
  b->Id = Id;
  b->finishGuideStep = finishGuideStep;
  return b;
}

}  // namespace shell::GameEngine::Timeline
