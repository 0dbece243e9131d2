// Evaluating a timeline of 50 tracks and 500 clips per frame: light, transform-tween,
// material and probe-free plain tracks bound to real scene objects.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <string>

#include "platform/assets/Asset.h"
#include "platform/assets/Material.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/scene/SceneObject.h"
#include "platform/timeline/Light.h"
#include "platform/timeline/PlayableDirector.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

constexpr int kTracks = 50;
constexpr int kClipsPerTrack = 10;

std::string BigTimeline() {
  std::string tracks;
  for (int t = 0; t < kTracks; ++t) {
    std::string type, clip, fields;
    switch (t % 3) {
      case 0: type = "LightControlTrack"; clip = "LightControlClip"; fields = R"({"intensity": 3})"; break;
      case 1: type = "TransformTweenTrack"; clip = "TransformTweenClip"; fields = R"({"endPos": [1, 2, 3], "endRot": [0, 90, 0]})"; break;
      default: type = "M"; clip = "MaterialClip"; fields = R"({"render": "r", "mat": "m", "key": "_V", "endValue": 1})"; break;
    }
    std::string clips;
    for (int c = 0; c < kClipsPerTrack; ++c)
      // Each clip overlaps the next by a quarter, so blending is always in play.
      clips += std::string(c ? "," : "") + R"({"start": )" + std::to_string(c * 0.75) + R"(, "duration": 1, "type": ")" +
               clip + R"(", "fields": )" + fields + "}";
    tracks += std::string(t ? "," : "") + R"({"name": "t)" + std::to_string(t) + R"(", "type": ")" + type +
              R"(", "clips": [)" + clips + "]}";
  }
  return R"({"tracks": [)" + tracks + "]}";
}

struct Scene {
  test::VirtualEngine ve{1.0 / 60};
  Material mat{"Std"};
  PlayableDirector* director = nullptr;
  TimelineAsset* asset = nullptr;
  Light* firstLight = nullptr;      // bound to the first light track
  Transform* firstTween = nullptr;  // bound to the first transform-tween track
  Scene() {
    asset = AssetStore::Adopt(TimelineAsset::FromJson(std::string_view(BigTimeline())));
    SceneObject* root = SceneObject::Create("cut");
    director = root->AddComponent<PlayableDirector>();
    director->SetPlayableAsset(asset);
    auto* render = SceneObject::Create("r")->AddComponent<SkinnedMeshRenderer>();
    director->SetReferenceValue("r", render);
    director->SetReferenceValue("m", &mat);
    auto outs = director->outputs();
    for (size_t i = 0; i < outs.size(); ++i) {
      SceneObject* target = SceneObject::Create("target" + std::to_string(i));
      if (i % 3 == 0) {
        auto* light = target->AddComponent<Light>();
        if (!firstLight) firstLight = light;
        director->SetGenericBinding(outs[i].sourceObject, light);
      } else {
        if (i % 3 == 1 && !firstTween) firstTween = target->transform();
        director->SetGenericBinding(outs[i].sourceObject, target->transform());
      }
    }
    director->SetExtrapolationMode(DirectorWrapMode::Loop);
    director->SetTimeUpdateMode(DirectorUpdateMode::Manual);
  }
  ~Scene() { AssetStore::Unload(asset); }
};

void BM_EvaluateFrame(benchmark::State& state) {
  Scene s;
  s.director->Play();
  PlayableGraph g = s.director->playableGraph();
  for (auto _ : state) g.Evaluate(1.0 / 60);
  // The evaluation counts only if the clips acted on the bound objects.
  if (!s.firstLight || s.firstLight->intensity == 1.0f) state.SkipWithError("the light track left the light as it was");
  if (!s.firstTween || s.firstTween->localPosition() == Vector3{})
    state.SkipWithError("the transform-tween track did not move its object");
  state.counters["clips"] = kTracks * kClipsPerTrack;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateFrame)->Unit(benchmark::kMicrosecond);

void BM_BuildAndTearDownGraph(benchmark::State& state) {
  Scene s;
  for (auto _ : state) {
    s.director->Play();
    if (!s.director->playableGraph().IsValid()) state.SkipWithError("Play built no graph");
    s.director->Stop();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAndTearDownGraph)->Unit(benchmark::kMicrosecond);

void BM_ParseTimeline(benchmark::State& state) {
  std::string json = BigTimeline();
  for (auto _ : state) {
    auto parsed = TimelineAsset::FromJson(std::string_view(json));
    if (!parsed || parsed->tracks().size() != size_t(kTracks)) state.SkipWithError("the timeline lost tracks");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_ParseTimeline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shell

LUMORA_BENCHMARK_MAIN()
