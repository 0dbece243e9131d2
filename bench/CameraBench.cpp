// Capacity of touch input, cameras and the world map: a frame with two fingers through
// the recogniser and both camera controllers, ray casts among 10,000 colliders, building
// the 1500 x 1500 map, and a camera's render with and without the fog blur.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <random>

#include "camera/CameraController.h"
#include "camera/CameraCtrl.h"
#include "camera/EasyTouchListener.h"
#include "camera/LoadMap.h"
#include "platform/assets/ScreenBuffer.h"
#include "platform/physics/Physics.h"
#include "platform/scene/SceneObject.h"
#include "platform/touch/TouchInput.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

void BM_TwoFingerFrame(benchmark::State& state) {
  TouchInput::Reset();
  test::VirtualEngine ve(1.0 / 35);
  EasyTouchListener* l = EasyTouchListener::Instance();
  int events = 0;
  l->OnPinchInEvent.Add([&](float, float) { ++events; });
  l->OnPinchOutEvent.Add([&](float, float) { ++events; });
  auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
  cam->SetOrthographic(true);
  auto* vcam = SceneObject::Create("v")->AddComponent<VirtualCamera>();
  auto* area = SceneObject::Create("area")->AddComponent<BoxCollider2D>();
  area->SetSize({1000, 1000});
  auto* map = SceneObject::Create("map")->AddComponent<Game::GameCamera::CameraController>();
  map->mCamera = cam;
  map->vCamera = vcam;
  map->mCameraCollider = area;
  SceneObject* mask = SceneObject::Create("mask");
  mask->SetLayer(10);
  mask->transform()->SetEulerAngles({90, 0, 0});
  mask->AddComponent<BoxCollider>()->SetSize({1000, 1000, 0});
  auto* ctrl = SceneObject::Create("ctrl")->AddComponent<CameraCtrl>();
  ctrl->MapVCamera = vcam;
  ctrl->MapCamera = cam;
  ctrl->TouchMask = mask->GetComponent<BoxCollider>();
  TouchInput::Down(0, 400, 360);
  TouchInput::Down(1, 800, 360);
  ve.Step(2);
  // The controllers must react before their cost counts: spreading the fingers is a pinch.
  for (float d = 5; d <= 30; d += 5) {
    TouchInput::Move(0, 400 - d, 360 + d);
    TouchInput::Move(1, 800 + d, 360 - d);
    ve.Step();
  }
  if (events == 0) state.SkipWithError("the fingers spread, but no pinch reached the listener");
  float spread = 0;
  for (auto _ : state) {
    spread = spread > 100 ? 0 : spread + 3;
    TouchInput::Move(0, 400 - spread, 360 + spread);
    TouchInput::Move(1, 800 + spread, 360 - spread);
    ve.Step();
  }
  benchmark::DoNotOptimize(events);
  state.counters["pinch events"] = events;
  EasyTouchListener::Destroy();
  ve.Step();
  TouchInput::Reset();
}
BENCHMARK(BM_TwoFingerFrame)->Unit(benchmark::kMicrosecond);

void BM_Raycast10000Colliders(benchmark::State& state) {
  test::VirtualEngine ve;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-500, 500), size(0.5f, 5);
  for (int i = 0; i < 10000; ++i) {
    SceneObject* o = SceneObject::Create("c");
    o->SetLayer(i % 16);
    o->transform()->SetPosition({pos(rng), pos(rng), pos(rng)});
    o->transform()->SetEulerAngles({pos(rng), pos(rng), 0});
    o->AddComponent<BoxCollider>()->SetSize({size(rng), size(rng), size(rng)});
  }
  // The scene must answer: a ray aimed at a collider's centre hits it (or one before it).
  RaycastHit aimed;
  const Vector3 first = Collider::Active().front()->sceneObject()->transform()->position();
  if (!Physics::Raycast(Ray({-600, first.y, first.z}, {1, 0, 0}), aimed, 2000, -1))
    state.SkipWithError("a ray aimed at a collider hit nothing");
  int hits = 0, n = 0;
  for (auto _ : state) {
    float a = static_cast<float>(n++ % 100) / 100.0f;
    Ray ray({-600, pos(rng) * a, pos(rng) * a}, {1, 0.01f, 0.02f});
    RaycastHit hit;
    hits += Physics::Raycast(ray, hit, 2000, state.range(0) ? 0xff : -1);
  }
  state.counters["hit rate"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Raycast10000Colliders)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BuildMap1500(benchmark::State& state) {
  test::VirtualEngine ve;
  // Two masks, each covering the whole map in 8 colour bands.
  std::vector<std::unique_ptr<Texture2D>> masks;
  for (int k = 0; k < 2; ++k) {
    auto t = std::make_unique<Texture2D>(LoadMap::kGrid, LoadMap::kGrid);
    for (int y = 0; y < LoadMap::kGrid; ++y)
      for (int x = 0; x < LoadMap::kGrid; ++x)
        t->SetPixel(x, y, {static_cast<uint8_t>(20 * k + x / 200), 0, 0, static_cast<uint8_t>((x + y) % 3 ? 255 : 0)});
    masks.push_back(std::move(t));
  }
  TileBase a, b;
  MapData data;
  SceneObject* root = SceneObject::Create("map");
  Tilemap* tiles = root->AddComponent<Tilemap>();
  auto* lm = root->AddComponent<LoadMap>();
  lm->tileBaseList = {&a, &b};
  lm->sourceTexs = {masks[0].get(), masks[1].get()};
  lm->mapData = &data;
  for (auto _ : state) {
    tiles->ClearAllTiles();
    lm->Build();
    benchmark::DoNotOptimize(data.coninentInfoList.size());
  }
  if (tiles->tileCount() == 0 || data.coninentInfoList.empty()) state.SkipWithError("the map build placed nothing");
  state.counters["cells"] = static_cast<double>(tiles->tileCount());
  state.counters["continents"] = static_cast<double>(data.coninentInfoList.size());
}
BENCHMARK(BM_BuildMap1500)->Unit(benchmark::kMillisecond);

// One camera's frame render at 1280 x 720: the background alone, and with the fog blur's
// two passes (radius 2) after it.
void BM_CameraRender720p(benchmark::State& state) {
  test::VirtualEngine ve(1.0 / 35);
  SceneObject* o = SceneObject::Create("cam");
  auto* cam = o->AddComponent<Camera>();
  cam->SetBackgroundColor({0.5f, 0, 0, 1});
  Material blur("Lumora/FogMaskBlur");
  if (state.range(0)) o->AddComponent<FogMaskBlur>()->PostprocessMaterial = &blur;
  for (auto _ : state) cam->Render();
  RenderTexture& screen = ScreenBuffer::Current();
  const uint8_t expected = state.range(0) ? 128 : 0;  // the blur copies red into green
  if (screen.width() != 1280 || screen.GetPixel(640, 360).r != 128 || screen.GetPixel(640, 360).g != expected)
    state.SkipWithError("the camera's image did not reach the screen buffer");
  state.counters["pixels_per_second"] = benchmark::Counter(1280.0 * 720, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CameraRender720p)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shell

LUMORA_BENCHMARK_MAIN()
