// The in-game web view with the real headless browser: time from OpenUrl to "CallOnLoaded"
// for the sample's local notice page (the first open, which starts the browser, and later
// ones), the main thread's work per frame while pages load (the frame loop runs at 35 frames
// per second; between frames the browser's messages are taken up as they arrive), and the
// memory of the browser's processes. Prints the figures; exits 1 when a page does not load.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/webview/Browser.h"
#include "resources/KResourceModule.h"
#include "sdk/InGameWebView.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLaterOpens = 30;
constexpr double kFrameTime = 1.0 / 35;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Resident and proportional set sizes (KiB) summed over the processes of a process group.
struct Memory {
  long rssKb = 0, pssKb = 0;
  int processes = 0;
};
Memory GroupMemory(pid_t group) {
  Memory m;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (close == std::string::npos || std::sscanf(text.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3 ||
        pgrp != group || state == 'Z')
      continue;
    ++m.processes;
    std::ifstream rollup(entry.path() / "smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      long kb = 0;
      if (std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) m.rssKb += kb;
      if (std::sscanf(line.c_str(), "Pss: %ld kB", &kb) == 1) m.pssKb += kb;
    }
  }
  return m;
}

int Main() {
  std::string why;
  if (Browser::FindBinary(why).empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  EngineLog::SetConsoleEnabled(false);
  Log::SetLogLevel(LogLevel::Debug);
  const fs::path root = fs::temp_directory_path() / ("lumora-webviewbench-" + std::to_string(::getpid()));
  fs::create_directories(root / "app" / "help");
  fs::create_directories(root / "doc");
  for (const char* ext : {".html", ".js", ".jpg"})
    fs::copy_file(fs::path(LUMORA_BENCH_SOURCE_DIR) / "sample/inapp/help" / (std::string("notice") + ext),
                  root / "app" / "help" / (std::string("notice") + ext));
  std::atomic<int> loaded{0};
  const int hook = EngineLog::AddHook([&](const std::string& text, const std::string&, LogType) {
    if (text.find("CallOnLoaded[") != std::string::npos) ++loaded;
  });

  EngineConfig config;
  config.screenWidth = 1080;
  config.screenHeight = 1920;
  config.targetFrameRate = 35;
  config.appArea = root / "app";
  config.dataDir = root / "doc";
  std::vector<double> firstOpen, laterOpens, loadFrames, idleFrames, openCalls;
  Memory memory;
  pid_t browser = -1;
  {
    Engine engine(config);
    Application::SetPaths(config.appArea, config.dataDir);
    KResourceModule::Reset();
    KResourceModule::Instance();
    auto* view = SceneObject::Create("Notice")->AddComponent<Lumora::InGameWebView>();
    view->Url = "help/notice.html";
    engine.Step();
    double nextFrame = engine.clock().Now();
    // One frame: its work is timed; the wait up to the next frame takes up the browser's messages.
    auto frame = [&](std::vector<double>& times) {
      const auto t0 = Clock::now();
      engine.Step();
      times.push_back(Ms(Clock::now() - t0));
      nextFrame += kFrameTime;
      engine.IdleUntil(nextFrame);
    };
    for (int i = 0; i < 35; ++i) frame(idleFrames);
    for (int open = 0; open <= kLaterOpens; ++open) {
      const int before = loaded;
      const auto t0 = Clock::now();
      view->OpenUrl(open % 2 == 0);
      openCalls.push_back(Ms(Clock::now() - t0));
      while (loaded == before) {
        if (Clock::now() - t0 > std::chrono::seconds(30)) {
          std::fprintf(stderr, "the notice page did not load within 30 s\n");
          return 1;
        }
        frame(loadFrames);
      }
      (open == 0 ? firstOpen : laterOpens).push_back(Ms(Clock::now() - t0));
      frame(idleFrames);
    }
    browser = Browser::Instance().pid();
    memory = GroupMemory(browser);
    Browser::Shutdown();
  }
  EngineLog::RemoveHook(hook);
  Application::SetPaths({}, {});
  fs::remove_all(root);

  std::printf("in-game web view, sample notice page (local, copied then opened by file address), 1080x1720 page\n");
  std::printf("OpenUrl -> CallOnLoaded, first open (starts the browser): %7.1f ms\n", firstOpen[0]);
  std::printf("OpenUrl -> CallOnLoaded, %d later opens: median %7.1f ms, p90 %7.1f ms, max %7.1f ms\n", kLaterOpens,
              Percentile(laterOpens, 0.5), Percentile(laterOpens, 0.9), Percentile(laterOpens, 1.0));
  std::printf(
      "the OpenUrl call itself (copies the page's three files), first (starts the browser): %6.3f ms, later: "
      "median %6.3f ms, max %6.3f ms\n",
      openCalls[0], Percentile({openCalls.begin() + 1, openCalls.end()}, 0.5),
      Percentile({openCalls.begin() + 1, openCalls.end()}, 1.0));
  std::printf("frame work while pages load (%zu frames): median %6.3f ms, p99 %6.3f ms, max %6.3f ms\n",
              loadFrames.size(), Percentile(loadFrames, 0.5), Percentile(loadFrames, 0.99),
              Percentile(loadFrames, 1.0));
  std::printf("frame work with no page loading (%zu frames): median %6.3f ms, max %6.3f ms\n", idleFrames.size(),
              Percentile(idleFrames, 0.5), Percentile(idleFrames, 1.0));
  std::printf("browser processes: %d, resident %.1f MiB (proportional %.1f MiB)\n", memory.processes,
              double(memory.rssKb) / 1024, double(memory.pssKb) / 1024);
  return 0;
}

}  // namespace
}  // namespace shell

int main() { return shell::Main(); }
