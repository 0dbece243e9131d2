#include "cutscene/TimeLineManager.h"

#include <stdexcept>

#include "cutscene/PauceClip.h"
#include "engine/Log.h"
#include "platform/base/CallOut.h"

namespace shell::GameEngine::Timeline {

void TimeLineManager::PlayTimeLine(PlayableDirector* director, int Id) {
  if (!director) return;
  if (Id <= 0 || Id == curId) {
    skipTime = 0;
    director->Play();
    return;
  }
  auto found = TimelineId.find(Id);
  if (found == TimelineId.end()) {
    TimelineId.clear();
    TrackAsset* pauseTrack = nullptr;
    for (const PlayableOutput& o : director->outputs())
      if (o.streamName == kPauseTrackName) {
        pauseTrack = o.sourceObject;
        break;
      }
    if (!pauseTrack) return;
    for (const TimelineClip& clip : pauseTrack->clips()) {
      auto* mark = dynamic_cast<const PauceClip*>(clip.asset.get());
      if (!mark || mark->Id == 0) continue;
      if (!TimelineId.emplace(mark->Id, clip.start).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " + std::to_string(mark->Id));
    }
    found = TimelineId.find(Id);
    if (found == TimelineId.end()) {
      Log::Info("Merin.这个timeline文件不包含ID{0}的clip", Id);
      return;
    }
  }
  skipTime = found->second;
  curId = Id;
  director->SetTime(skipTime);
  director->Play();
}

bool TimeLineManager::PauseTimeLine(int id) {
  if (id > 0 && (id == curId || id == curPauseId)) return false;
  curPauseId = id;
  return true;
}

void TimeLineManager::SetFirstTruckBinding(PlayableDirector* director, Object* tarObj) {
  if (!tarObj || !director) return;
  for (const PlayableOutput& o : director->outputs())
    if (o.streamName == kVirtualCameraTrackName) {
      director->SetGenericBinding(o.sourceObject, tarObj);
      return;
    }
}

void TimeLineManager::FinishEvent() {
  if (onFinished.empty()) return;
  auto listeners = onFinished;  // a listener may subscribe or unsubscribe while called
  // ... or destroy this manager: the others are then not called.
  const Ref<TimeLineManager> self(this);
  for (auto& l : listeners)
    if (!CallOut(self, "timeline finish listener", l.fn)) return;
  ClearFinishEvent();
}

void TimeLineManager::ClearFinishEvent() { onFinished.clear(); }

void TimeLineManager::Clear() {
  curId = 0;
  markTime = 0;
  skipMarkBack = false;
  skipTime = 0;
  TimelineId.clear();
  ClearFinishEvent();
}

void TimeLineManager::add_onFinished(Listener listener, const void* tag) {
  if (listener) onFinished.push_back({std::move(listener), tag});
}

void TimeLineManager::remove_onFinished(const void* tag) {
  for (auto it = onFinished.rbegin(); it != onFinished.rend(); ++it)
    if (it->tag == tag) {
      onFinished.erase(std::next(it).base());
      return;
    }
}

}  // namespace shell::GameEngine::Timeline
