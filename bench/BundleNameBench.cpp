// GetBundleName for 100,000 logical paths under a typical rule set.
#include <benchmark/benchmark.h>

#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"

namespace shell {
namespace {

std::vector<BundleDataSetting> Rules() {
  return BundleNaming::RunTimeRules(BundleDataConfig::ParsePacks(R"([
    {"Dir": "UI", "Strategy": "SubDirOrFile"}, {"Dir": "UI/Common", "Strategy": "OneBundle"},
    {"Dir": "Atlas", "Strategy": "SingleFile"}, {"Dir": "Tex", "Strategy": "SingleFile"},
    {"Dir": "Prefabs", "Strategy": "LastDir"}, {"Dir": "Audio", "Strategy": "OneBundle"},
    {"Dir": "DynamicRes", "Strategy": "LastDir", "MD5": true, "Depth": 1},
    {"Dir": "Buildings", "Strategy": "LastDir", "MD5": true},
    {"Dir": "Effects", "Strategy": "ByRegex", "NameStrip": "^(effects/[a-z]+)_\\d+$"},
    {"Dir": "LDt", "Strategy": "SingleFile", "MD5": true, "Depth": 1}
  ])"));
}

std::vector<std::string> Paths() {
  static const char* kDirs[] = {"UI/Main/", "UI/Common/", "Atlas/", "Tex/", "Prefabs/Heroes/",
                                "Audio/", "DynamicRes/Hero/", "Buildings/Castle/", "Effects/", "Other/"};
  std::vector<std::string> out;
  for (int i = 0; i < 100000; ++i)
    out.push_back(std::string(kDirs[i % 10]) + "Asset_" + std::to_string(i) + (i % 3 ? ".png" : ".prefab"));
  return out;
}

void BM_GetBundleName100k(benchmark::State& state) {
  const auto rules = Rules();
  const auto paths = Paths();
  for (auto _ : state)
    for (const auto& p : paths) benchmark::DoNotOptimize(BundleNaming::GetBundleName(p, rules));
  state.counters["ns_per_path"] = benchmark::Counter(double(state.iterations()) * double(paths.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetBundleName100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shell

BENCHMARK_MAIN();
