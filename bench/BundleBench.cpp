// Opening a 200-asset bundle file at its filler offset and loading one asset from it.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <fstream>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleBuilder.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/TextAsset.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

constexpr uint64_t kPrefix = 256;

// 200 assets: 150 text assets of 2 KiB and 50 meshes of 64 vertices.
std::filesystem::path WriteBundle(const test::TempDir& dir) {
  AssetBundleBuilder b;
  for (int i = 0; i < 150; ++i)
    b.Add("text_" + std::to_string(i), AssetKind::Text, std::vector<uint8_t>(2048, uint8_t('a' + i % 26)));
  for (int i = 0; i < 50; ++i) {
    Mesh m;
    for (int v = 0; v < 64; ++v) m.vertices.push_back({float(v), 0, 0});
    for (int t = 0; t + 2 < 64; ++t) m.triangles.insert(m.triangles.end(), {t, t + 1, t + 2});
    b.Add("mesh_" + std::to_string(i), AssetKind::Mesh, m.Encode());
  }
  std::vector<uint8_t> file(kPrefix, 0);
  auto bytes = b.Build();
  file.insert(file.end(), bytes.begin(), bytes.end());
  auto path = dir.path() / "ui_main";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return path;
}

void BM_OpenBundleAndLoadOneAsset(benchmark::State& state) {
  test::TempDir dir;
  const std::string path = WriteBundle(dir).string();
  for (auto _ : state) {
    AssetBundle* b = AssetBundle::LoadFromFile(path, kPrefix);
    auto* t = b->LoadAsset<TextAsset>("text_123");
    benchmark::DoNotOptimize(t);
    b->Unload(true);
  }
}
BENCHMARK(BM_OpenBundleAndLoadOneAsset)->Unit(benchmark::kMicrosecond);

void BM_OpenBundleOnly(benchmark::State& state) {
  test::TempDir dir;
  const std::string path = WriteBundle(dir).string();
  for (auto _ : state) {
    AssetBundle* b = AssetBundle::LoadFromFile(path, kPrefix);
    benchmark::DoNotOptimize(b);
    b->Unload(true);
  }
}
BENCHMARK(BM_OpenBundleOnly)->Unit(benchmark::kMicrosecond);

void BM_LoadOneAssetFromOpenBundle(benchmark::State& state) {
  test::TempDir dir;
  const std::string path = WriteBundle(dir).string();
  AssetBundle* b = AssetBundle::LoadFromFile(path, kPrefix);
  int i = 0;
  for (auto _ : state) {
    auto* m = b->LoadAsset<Mesh>("mesh_" + std::to_string(i++ % 50));
    benchmark::DoNotOptimize(m);
    state.PauseTiming();
    AssetStore::Unload(m);  // the next load decodes again
    state.ResumeTiming();
  }
  b->Unload(true);
}
BENCHMARK(BM_LoadOneAssetFromOpenBundle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shell

LUMORA_BENCHMARK_MAIN()
