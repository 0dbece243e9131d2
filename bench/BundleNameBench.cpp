// GetBundleName for 100,000 logical paths under a typical rule set.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"

namespace shell {
namespace {

std::vector<BundleDataSetting> Rules(bool withRegex) {
  std::string effects = withRegex ? R"({"Dir": "Effects", "Strategy": "ByRegex", "NameStrip": "^(effects/[a-z]+)_\\d+$"})"
                                  : R"({"Dir": "Effects", "Strategy": "LastDir"})";
  return BundleNaming::RunTimeRules(BundleDataConfig::ParsePacks(R"([
    {"Dir": "UI", "Strategy": "SubDirOrFile"}, {"Dir": "UI/Common", "Strategy": "OneBundle"},
    {"Dir": "Atlas", "Strategy": "SingleFile"}, {"Dir": "Tex", "Strategy": "SingleFile"},
    {"Dir": "Prefabs", "Strategy": "LastDir"}, {"Dir": "Audio", "Strategy": "OneBundle"},
    {"Dir": "DynamicRes", "Strategy": "LastDir", "MD5": true, "Depth": 1},
    {"Dir": "Buildings", "Strategy": "LastDir", "MD5": true},
    {"Dir": "LDt", "Strategy": "SingleFile", "MD5": true, "Depth": 1},
  )" + effects + "]"));
}

std::vector<std::string> Paths() {
  static const char* kDirs[] = {"UI/Main/", "UI/Common/", "Atlas/", "Tex/", "Prefabs/Heroes/",
                                "Audio/", "DynamicRes/Hero/", "Buildings/Castle/", "Effects/", "Other/"};
  std::vector<std::string> out;
  for (int i = 0; i < 100000; ++i)
    out.push_back(std::string(kDirs[i % 10]) + "Asset_" + std::to_string(i) + (i % 3 ? ".png" : ".prefab"));
  return out;
}

// Argument 1: one rule in ten paths' way is a regular expression; 0: none is.
void BM_GetBundleName100k(benchmark::State& state) {
  const auto rules = Rules(state.range(0) != 0);
  const auto paths = Paths();
  for (auto _ : state)
    for (const auto& p : paths) benchmark::DoNotOptimize(BundleNaming::GetBundleName(p, rules));
  state.counters["ns_per_path"] = benchmark::Counter(double(state.iterations()) * double(paths.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetBundleName100k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shell

LUMORA_BENCHMARK_MAIN()
