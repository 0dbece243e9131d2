// Cost of the frame loop: per-component Update dispatch and per-task frame waits.
#include <benchmark/benchmark.h>

#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

class Ticker : public Component {
 public:
  void Update() override { ++ticks; }
  int64_t ticks = 0;
};

// One frame with N active components, each with a per-frame callback, on N/10 objects.
void BM_FrameWithUpdatingComponents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  test::VirtualEngine ve(1.0 / 35);
  for (int i = 0; i < n / 10; ++i) {
    SceneObject* o = SceneObject::Create("o");
    for (int k = 0; k < 10; ++k) o->AddComponent<Ticker>();
  }
  ve.Step();
  for (auto _ : state) ve.Step();
  state.counters["ns_per_component"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithUpdatingComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

Task WaitForever() {
  for (;;) co_await WaitFrame();
}

class Host : public Component {};

// One frame with N tasks each waiting one frame.
void BM_FrameWithWaitingTasks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  test::VirtualEngine ve(1.0 / 35);
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
  for (int i = 0; i < n; ++i) host->StartTask(WaitForever());
  ve.Step();
  for (auto _ : state) ve.Step();
  state.counters["ns_per_task"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithWaitingTasks)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shell

int main(int argc, char** argv) {
  shell::EngineLog::SetConsoleEnabled(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
