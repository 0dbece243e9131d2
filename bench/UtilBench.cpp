// Cost of the script utilities on their hot paths: bundle-name digests, GBK lengths, gzip,
// the placeholder finder.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <string>

#include "engine/Util.h"

namespace shell {
namespace {

const std::string kBundlePath = "assets/ui/prefabs/mainwindow/worldmap_panel.prefab";

void BM_md5(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Util::md5(kBundlePath));
}
BENCHMARK(BM_md5);

void BM_md5str(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Util::md5str(kBundlePath));
}
BENCHMARK(BM_md5str);

void BM_GetGBLength(benchmark::State& state) {
  const std::string name = "玩家名字Player01";
  for (auto _ : state) benchmark::DoNotOptimize(Util::GetGBLength(name));
}
BENCHMARK(BM_GetGBLength);

void BM_ZipUnzip64KiB(benchmark::State& state) {
  std::string text;
  while (text.size() < 65536) text += "Bundles/Android/ui_" + std::to_string(text.size()) + ".ab,1024,abcdef\n";
  for (auto _ : state) benchmark::DoNotOptimize(Util::Unzip(Util::Zip(text)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZipUnzip64KiB)->Unit(benchmark::kMicrosecond);

// The placeholder finder on a megabyte that nearly matches everywhere ("{a:b" repeated,
// closed or not at the very end) and on a megabyte of short lines.
void BM_SinglePattern1MiB(benchmark::State& state) {
  std::string text;
  while (text.size() < (1u << 20)) text += state.range(0) == 2 ? "{a:b\n" : "{a:b";
  if (state.range(0) == 1) text += "|c}";
  for (auto _ : state) benchmark::DoNotOptimize(Util::SinglePattern(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SinglePattern1MiB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shell

LUMORA_BENCHMARK_MAIN()
