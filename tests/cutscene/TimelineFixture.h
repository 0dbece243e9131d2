#pragma once
// A scene on the virtual clock (1/32 s frames, exact in binary) with helpers to load
// timelines from JSON onto directors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cutscene/TimeLineManager.h"
#include "platform/assets/Asset.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/timeline/PlayableDirector.h"
#include "tests/support/EngineHarness.h"

namespace shell::test {

class TimelineTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 32;
  ~TimelineTest() override {
    for (TimelineAsset* a : assets_) AssetStore::Unload(a);
  }
  TimelineAsset* Load(const std::string& json) {
    assets_.push_back(AssetStore::Adopt(TimelineAsset::FromJson(std::string_view(json))));
    return assets_.back();
  }
  PlayableDirector* Director(const std::string& json, const std::string& name = "Cut", SceneObject* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name);
    if (parent) o->SetParent(parent);
    auto* d = o->AddComponent<PlayableDirector>();
    d->SetPlayableAsset(Load(json));
    return d;
  }
  GameEngine::Timeline::TimeLineManager& Manager() { return *GameEngine::Timeline::TimeLineManager::Instance(); }
  void Step(int n = 1) { ve_.Step(n); }

  VirtualEngine ve_{kFrame};
  std::vector<TimelineAsset*> assets_;
};

}  // namespace shell::test
