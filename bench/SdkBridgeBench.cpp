// Cost of the SDK bridge paths: a facade call through JNI to the host activity, a Java
// string result, and object messages from a Java thread's post to main-thread delivery.
#include <benchmark/benchmark.h>

#include "platform/base/EngineLog.h"
#include "platform/host/JavaBridge.h"
#include "platform/scene/Component.h"
#include "platform/scene/ObjectMessages.h"
#include "platform/scene/SceneObject.h"
#include "sdk/KiroSdkTool.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

bool StartJvm() {
  static const bool ok = JavaBridge::Start(JavaBridge::OptionsFromSettings());
  return ok;
}

// KiroSdkTool.ShowAd: facade layers, argument conversion, cached lookup, the Java call.
void BM_FacadeCallWithTextArgument(benchmark::State& state) {
  if (!StartJvm()) return state.SkipWithError("no JVM");
  JavaClass log = JavaClass::Find("com.lumora.host.CallLog");
  int n = 0;
  for (auto _ : state) {
    Lumora::SDK::KiroSdkTool::ShowAd("unit-1");
    if (++n % 1000 == 0) log.CallStatic<std::string>("take");  // keep the host's record small
  }
}
BENCHMARK(BM_FacadeCallWithTextArgument)->Unit(benchmark::kMicrosecond);

// A static Java method returning a String (Integer.toHexString).
void BM_StaticCallReturningText(benchmark::State& state) {
  if (!StartJvm()) return state.SkipWithError("no JVM");
  JavaClass integer = JavaClass::Find("java.lang.Integer");
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(integer.CallStatic<std::string>("toHexString", {i++}));
}
BENCHMARK(BM_StaticCallReturningText)->Unit(benchmark::kMicrosecond);

class Sink : public Component {
 public:
  void Awake() override {
    ObjectMessages::AddReceiver(this, "Take", [this](const std::string& s) { bytes += s.size(); });
  }
  size_t bytes = 0;
};

// N messages posted by a Java thread (HostPlayer.SendMessage), then delivered in one frame.
void BM_ObjectMessagesFromJava(benchmark::State& state) {
  if (!StartJvm()) return state.SkipWithError("no JVM");
  const int n = static_cast<int>(state.range(0));
  test::VirtualEngine ve;
  ObjectMessages::Pump pump(ve.engine());
  SceneObject::Create("Sink")->AddComponent<Sink>();
  JavaClass player = JavaClass::Find("com.lumora.host.HostPlayer");
  const std::string text(64, 'x');
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) player.CallStatic("SendMessage", {"Sink", "Take", text});
    ve.Step();
  }
  state.counters["ns_per_message"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ObjectMessages::Reset();
}
BENCHMARK(BM_ObjectMessagesFromJava)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shell

int main(int argc, char** argv) {
  shell::EngineLog::SetConsoleEnabled(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
