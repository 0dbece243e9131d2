// Capacity of the UI framework on the main thread: drawing the loading screen at phone
// resolution into a picture, building and laying out a window of 200 text children, and
// what an idle UI root costs the frame loop.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/BenchMain.h"

#include <string>

#include "launcher/HotUpdateBinder.h"
#include "platform/assets/Asset.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/UiRoot.h"
#include "platform/ui/UiTextField.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

UI_HotUpdate* LoadingScreen() {
  UiPackage::AddPackageFromDirectory(std::string(LUMORA_BENCH_SOURCE_DIR) + "/sample/builtin/ui/HotUpdate");
  HotUpdateBinder::BindAll();
  UiRoot::Instance().SetScreenSize(1080, 1920);
  UiRoot::Instance().SetContentScaleFactor(1080, 1920);
  auto* s = UI_HotUpdate::CreateInstance();
  UiRoot::Instance().AddChild(s);
  s->MakeFullScreen();
  // The sample background's size, stretched to the screen.
  auto* bg = AssetStore::Adopt(std::make_unique<Texture2D>(16, 8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) bg->SetPixel(x, y, {uint8_t(x * 16), uint8_t(y * 32), 128, 255});
  s->m_bg->SetTexture(std::make_shared<UiTexture>(bg));
  s->m_progressBar->SetValue(45);
  s->m_txtUp->SetText("downloading 45%");
  s->m_textDown->SetText("Downloading new content...");
  s->m_version->SetText("LocalVersion : 1.0.1009008000  InAppVersion : 1.0.1009008000");
  return s;
}

void BM_RenderLoadingScreen1080x1920(benchmark::State& state) {
  LoadingScreen();
  UiPicture pic;
  for (auto _ : state) {
    pic = UiRenderer::Render(UiRoot::Instance());
    benchmark::DoNotOptimize(pic.rgba.data());
  }
  // The picture counts only if it shows the screen: full size, and more than one colour.
  size_t differing = 0;
  for (size_t i = 4; i + 4 <= pic.rgba.size(); i += 4)
    differing += std::memcmp(&pic.rgba[i], &pic.rgba[0], 4) != 0;
  if (pic.width != 1080 || pic.height != 1920) state.SkipWithError("the picture is not 1080 x 1920");
  else if (differing < pic.rgba.size() / 400) state.SkipWithError("the picture is (nearly) empty");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  UiRoot::DisposeInstance();
  UiPackage::RemoveAllPackages();
  UiFactory::Clear();
}
BENCHMARK(BM_RenderLoadingScreen1080x1920)->Unit(benchmark::kMillisecond);

std::string WindowOf(int children) {
  std::string d = R"({"id": "bw", "name": "Bench", "items": [{"id": "w", "name": "Win", "type": "component",
    "extension": "window", "width": 1080, "height": 1920, "children": [)";
  for (int i = 0; i < children; ++i) {
    if (i) d += ",";
    d += R"({"type": "text", "name": "t)" + std::to_string(i) + R"(", "x": 20, "y": )" + std::to_string(i * 9) +
         R"(, "width": 500, "height": 40, "autoSize": "height", "size": 22, "text": "Item )" + std::to_string(i) +
         R"( of the bag: a sword of the northern kingdom, level 12"})";
  }
  return d + "]}]}";
}

// Building the window from its package item, with every field laid out.
void BM_BuildWindow200Texts(benchmark::State& state) {
  UiPackage::AddPackage(WindowOf(200), nullptr);
  for (auto _ : state) {
    auto* w = static_cast<UiComponent*>(UiPackage::CreateObject("Bench", "Win"));
    float h = 0;
    for (size_t i = 0; i < w->numChildren(); ++i) h += static_cast<UiTextField*>(w->GetChildAt(i))->textHeight();
    benchmark::DoNotOptimize(h);
    if (w->numChildren() != 200 || !(h > 0)) state.SkipWithError("the window's texts were not built and laid out");
    w->Dispose();
  }
  UiPackage::RemoveAllPackages();
}
BENCHMARK(BM_BuildWindow200Texts)->Unit(benchmark::kMicrosecond);

// Laying the 200 fields out again after a text change (a list refreshed by a script).
void BM_RelayoutWindow200Texts(benchmark::State& state) {
  UiPackage::AddPackage(WindowOf(200), nullptr);
  auto* w = static_cast<UiComponent*>(UiPackage::CreateObject("Bench", "Win"));
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (size_t i = 0; i < w->numChildren(); ++i) {
      auto* t = static_cast<UiTextField*>(w->GetChildAt(i));
      t->SetText("Item " + std::to_string(i + round) + " of the bag: a shield of the southern isles, level 7");
    }
  }
  if (static_cast<UiTextField*>(w->GetChildAt(0))->lines().empty()) state.SkipWithError("the texts were not laid out");
  w->Dispose();
  UiPackage::RemoveAllPackages();
}
BENCHMARK(BM_RelayoutWindow200Texts)->Unit(benchmark::kMicrosecond);

// Laying out a long text in the retry dialog's field (720 x 300, shrink to fit, centred):
// the time per byte stays the same from 16 KiB to 1 MiB.
void BM_LayoutLongDialogText(benchmark::State& state) {
  std::string text;
  while (text.size() < size_t(state.range(0))) text += "Get remote version list failed: 1.0.1009008001x ";
  text.resize(size_t(state.range(0)));
  UiTextField field;
  field.SetAutoSize(UiAutoSize::None);
  field.SetSize(720, 300);
  field.mutableTextFormat().size = 42;
  field.mutableTextFormat().align = UiAlign::Center;
  field.SetAutoSize(UiAutoSize::Shrink);
  for (auto _ : state) {
    field.SetText(text);
    benchmark::DoNotOptimize(field.lines().size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LayoutLongDialogText)->Arg(16 << 10)->Arg(128 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A frame of an engine with the loading screen on the root and nothing playing: the UI
// adds only its root's frame step, which returns at once.
void BM_FrameWithIdleLoadingScreen(benchmark::State& state) {
  test::VirtualEngine ve;
  bool attach = state.range(0) != 0;
  if (attach) {
    LoadingScreen();
    UiRoot::Instance().AttachTo(ve.engine());
  }
  const int64_t before = ve.engine().frameCount();
  for (auto _ : state) ve.Step();
  if (ve.engine().frameCount() - before != int64_t(state.iterations())) state.SkipWithError("frames did not run");
  UiRoot::DisposeInstance();
  UiPackage::RemoveAllPackages();
  UiFactory::Clear();
}
BENCHMARK(BM_FrameWithIdleLoadingScreen)->Arg(0)->Arg(1);

}  // namespace
}  // namespace shell

LUMORA_BENCHMARK_MAIN()
