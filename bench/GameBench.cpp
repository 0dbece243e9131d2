// The game layer's per-frame and bulk costs: script components against a hand-written loop
// over the same Lua functions, event-bus delivery of events raised on worker threads, and
// spawning and recycling pooled objects.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "engine/XLuaEvent.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"
#include "tests/game/GameFixture.h"

namespace shell {
namespace {

// A component table whose three callbacks each do a little work on the table.
const char* kUnit = R"(
local U = {}
U.__index = U
function U.New(c) return setmetatable({ n = 0, fixed = 0, late = 0 }, U) end
function U:Update() self.n = self.n + 1 end
function U:LateUpdate() self.late = self.late + 1 end
function U:FixedUpdate() self.fixed = self.fixed + 1 end
return U
)";

constexpr int kComponents = 1000;
constexpr double kFrame = 0.02;  // one physics step per frame

// One frame of 1,000 script components with per-frame, late and physics callbacks (the
// engine's frame with nothing else in it included).
void BM_ScriptComponentsFrame(benchmark::State& state) {
  test::GameFixture game({{"Game/Unit.lua", kUnit}}, kFrame);
  for (int i = 0; i < kComponents; ++i) LuaBehaviour::AddLuaComponent(SceneObject::Create("u"), "Game/Unit");
  game.Step(2);
  for (auto _ : state) game.Step();
  state.counters["ns_per_component"] = benchmark::Counter(double(state.iterations()) * kComponents,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptComponentsFrame)->Unit(benchmark::kMicrosecond);

// The same Lua functions called from a hand-written loop over cached references, plus an
// engine frame with no components.
void BM_HandWrittenLoopFrame(benchmark::State& state) {
  test::GameFixture game({{"Game/Unit.lua", kUnit}}, kFrame);
  struct Unit {
    lua::LuaTable self;
    lua::LuaFunction update, late, fixed;
  };
  std::vector<Unit> units;
  for (int i = 0; i < kComponents; ++i) {
    lua::LuaTable t = LuaModule::Instance().CreateByNew("Game/Unit", lua::LuaValue());
    units.push_back({t, t.Get<lua::LuaFunction>("Update"), t.Get<lua::LuaFunction>("LateUpdate"),
                     t.Get<lua::LuaFunction>("FixedUpdate")});
  }
  game.Step(2);
  for (auto _ : state) {
    game.Step();
    for (auto& u : units) u.fixed.Call(u.self);
    for (auto& u : units) u.update.Call(u.self);
    for (auto& u : units) u.late.Call(u.self);
  }
  state.counters["ns_per_component"] = benchmark::Counter(double(state.iterations()) * kComponents,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  units.clear();
}
BENCHMARK(BM_HandWrittenLoopFrame)->Unit(benchmark::kMicrosecond);

// 10,000 events raised by 4 worker threads while the main thread delivers them to a Lua
// handler, one per Update; the handler checks that each thread's events arrive in order.
void BM_EventsFromWorkers(benchmark::State& state) {
  test::GameFixture game({});
  constexpr int kThreads = 4, kPerThread = 2500;
  game.Eval(R"(
    last, disorder, delivered = {}, 0, 0
    XLuaEvent.AddNotOnceEvent("N", function(t, i)
      if i ~= (last[t] or -1) + 1 then disorder = disorder + 1 end
      last[t] = i
      delivered = delivered + 1
    end))");
  for (auto _ : state) {
    game.Eval("last, disorder, delivered = {}, 0, 0");
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
      producers.emplace_back([t] {
        for (int i = 0; i < kPerThread; ++i) XLuaEvent::Raise("N", int32_t(t), int32_t(i));
      });
    lua::LuaTable globals = LuaModule::Instance().luaEnv()->Global();
    while (globals.Get<int>("delivered") < kThreads * kPerThread) XLuaEvent::Update();
    for (auto& p : producers) p.join();
    if (game.Eval("return disorder").As<int>() != 0 || game.Eval("return delivered").As<int>() != kThreads * kPerThread ||
        XLuaEvent::QueuedCount() != 0) {
      state.SkipWithError("events lost or out of order");
      break;
    }
  }
  state.counters["ns_per_event"] = benchmark::Counter(double(state.iterations()) * kThreads * kPerThread,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EventsFromWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 pooled objects handed out and recycled at once: the first round instantiates the
// template, later rounds reuse the pool.
void BM_PoolSpawnRecycle(benchmark::State& state) {
  test::GameFixture game({});
  ObjectManager& om = ObjectManager::Instance();
  om.Init();
  constexpr int kObjects = 10000;
  std::vector<int32_t> ids(kObjects);
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) ids[i] = om.CreateOrGetObj("Prefabs/Hero.prefab");
    for (int32_t id : ids) om.RecycleObj(id, 0, false);
  }
  if (om.m_ObjectDict.size() != size_t(kObjects)) state.SkipWithError("the pool did not reuse its objects");
  state.counters["ns_per_object"] = benchmark::Counter(double(state.iterations()) * kObjects,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  om.DestroyAll();
}
BENCHMARK(BM_PoolSpawnRecycle)->Unit(benchmark::kMillisecond);

// The first round alone: 10,000 fresh instances of the template, then recycled.
void BM_PoolFirstSpawn(benchmark::State& state) {
  test::GameFixture game({});
  ObjectManager& om = ObjectManager::Instance();
  constexpr int kObjects = 10000;
  std::vector<int32_t> ids(kObjects);
  for (auto _ : state) {
    state.PauseTiming();
    om.DestroyAll();
    om.Init();
    game.Step();
    state.ResumeTiming();
    for (int i = 0; i < kObjects; ++i) ids[i] = om.CreateOrGetObj("Prefabs/Hero.prefab");
    for (int32_t id : ids) om.RecycleObj(id, 0, false);
  }
  state.counters["ns_per_object"] = benchmark::Counter(double(state.iterations()) * kObjects,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  om.DestroyAll();
}
BENCHMARK(BM_PoolFirstSpawn)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shell

int main(int argc, char** argv) {
  shell::EngineLog::SetConsoleEnabled(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
