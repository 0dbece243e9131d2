#include "cutscene/TimelineAssets.h"

#include "resources/ResMgr.h"

namespace shell::GameEngine::Timeline {

TimelineAsset* TimelineAssets::Load(std::string_view path) { 
  return ResMgr::Instance().GetAsset<TimelineAsset>(path, ".timeline");
 }

}  // namespace shell::GameEngine::Timeline
