#pragma once
// Timeline assets by logical path ("Cutscenes/intro.timeline"), loaded from their bundle
// through the resource manager and kept registered with it like other typed assets.
#include <string_view>

#include "platform/timeline/TimelineAsset.h"

namespace shell::GameEngine::Timeline {

class TimelineAssets {
 public:
  // The loaded asset, or null (logged by the resource manager) when there is none.
  static TimelineAsset* Load(std::string_view path);
};

}  // namespace shell::GameEngine::Timeline
