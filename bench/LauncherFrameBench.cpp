// The launcher's main thread per frame through a whole hot update at 1,000, 10,000 and
// 100,000 list entries: the launcher component starts, asks the gate (nginx with a canned
// answer), fetches and compares the list (a first install: the package holds every file but
// a few, which are downloaded) and hands over to the game. Frames are paced at the launcher's
// 35 per second by the engine; a frame's time is its step plus the work taken up in the wait
// after it. Prints the worst frame per size and in which part of the update it fell, and
// fails when the update did not complete (a file left to download, the version not moved).
//   bench_LauncherFrameBench [ENTRIES...]   (default 1000 10000 100000)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "game/KSGame.h"
#include "launcher/DigestIndex.h"
#include "launcher/FileVersionList.h"
#include "launcher/Main.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "platform/storage/Preferences.h"
#include "resources/KResourceModule.h"
#include "sdk/KiroSdkTool.h"
#include "tests/support/BundleFixture.h"
#include "tests/support/NginxFixture.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kChanged = 20;  // entries of the new version that differ from the package
constexpr double kFrameTime = 1.0 / Main::kTargetFrameRate;
constexpr double kBudgetMs = 8.0;
const std::string kOld = "1.0.1009008000", kNew = "1.0.1009008001", kB = "Bundles/Android/";

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Gzip(const std::string& text) {
  Bytes z = Util::Zip(text);
  return std::string(z.begin(), z.end());
}

// The parts of the update, in order, told apart by the lines the launcher logs: start-up up
// to the gate's answer, then the list and the comparison, the download, saving the version
// files, and the hand-over to the game (which starts the game root).
enum Phase { kStart, kList, kDownload, kSave, kHandOver, kPhases };
const char* const kPhaseNames[] = {"start-up and gate", "list and comparison", "download", "save", "hand-over"};
std::atomic<int> g_downloaded{0};
std::atomic<int> g_phase{kStart};
// LAUNCHER_BENCH_VERBOSE=1: the frames over budget with the lines logged in them.
bool g_verbose = false;
std::atomic<size_t> g_frame{0};
std::mutex g_linesLock;
std::multimap<size_t, std::string> g_lines;

struct Frame {
  double ms;
  int phase;
};

struct SizeResult {
  int entries = 0;
  std::vector<Frame> frames;
  double seconds = 0;
  size_t left = 0;
  bool moved = false;
  double checkSeconds = 0;
};

SizeResult RunSize(int entries) {
  SizeResult r;
  r.entries = entries;
  test::TempDir dir;
  const fs::path app = dir.path() / "app", doc = dir.path() / "doc", content = dir.path() / "content";
  // A package of `entries` files (listed only: a first install finds them in the package by
  // name and digest) and a new version in which kChanged of them differ.
  std::string inApp, remote;
  inApp.reserve(size_t(entries) * 64);
  remote.reserve(size_t(entries) * 64);
  const int step = std::max(1, entries / kChanged);
  for (int i = 0; i < entries; ++i) {
    const std::string name = "d" + std::to_string(i % 97) + "/f" + std::to_string(i) + ".bundle";
    const std::string md5 = Util::md5(name);
    inApp += name + "|" + md5 + "|" + std::to_string(1000 + i) + "\n";
    if (i % step == 0 && i / step < kChanged) {
      const std::string bytes = std::string(4096, 'n') + name;
      const std::string changed = Util::md5(bytes);
      Write(content / "1.0" / kB / (name + "." + changed), bytes);
      remote += name + "|" + changed + "|" + std::to_string(bytes.size()) + "\n";
    } else {
      remote += name + "|" + md5 + "|" + std::to_string(1000 + i) + "\n";
    }
  }
  std::string dyn;
  for (int i = 0; i < 100; ++i) dyn += "dyn" + std::to_string(i) + ".bank|" + Util::md5(std::to_string(i)) + "|100\n";
  // The rest of a package: the manifest, a script entry and the loading screen.
  test::BundleSet bundles;
  bundles.ScriptGroup("main", {{"Init.lua", "return true"}});
  for (const auto& [path, bytes] : bundles.Files()) Write(app / path, bytes);
  fs::copy(fs::path(LUMORA_BENCH_SOURCE_DIR) / "sample/builtin", app / "builtin", fs::copy_options::recursive);
  Write(app / "version.txt", kOld);
  Write(app / "stage", "Develop");
  Write(app / kB / "version_list", Gzip(inApp));
  Write(app / kB / "dynamicres_version_list", Gzip(dyn));
  Write(content / "1.0" / kB / ("version_list." + kNew), Gzip(remote));
  const std::string answer = "{\"isWhiteDevice\":\"false\",\"updateType\":\"3\",\"target\":\"" + kNew + "\"}";
  test::NginxServer nginx(
      content, "    location = /auth/checkupdate { default_type application/json; return 200 '" + answer + "'; }");
  if (!nginx.available()) {
    std::fprintf(stderr, "no nginx at %s\n", test::NginxServer::kBinary);
    std::exit(1);
  }
  Write(app / "config.json", "{\"Develop\": {\"Gate\": \"" + nginx.Url() + "\", \"Hotupdate\": \"" + nginx.Url() +
                                 "\", \"BackupGates\": [], \"BackupHotupdates\": []}}");
  fs::create_directories(doc);

  EngineConfig config;
  config.appArea = app;
  config.dataDir = doc;
  Engine engine(config);
  Application::SetPaths(app, doc);
  KResourceModule::Reset();
  KResourceModule::UseDocFiles = true;
  GateConfig::Reset();
  Preferences::Open(doc / "preferences.db");
  GameVersion::retryCount = 0;
  GameVersion::IsFirstCheck = true;
  FileVersionList::OldDyn.reset();
  FileVersionList::NewDyn.reset();
  // The launcher brings the SDK facade up before the check; its first call starts the host
  // side, which is not what this bench measures.
  Lumora::SDK::KiroSdkTool::Instance().Init();
  g_phase = kStart;
  g_downloaded = 0;
  SceneObject* root = SceneObject::Create("Main");
  root->AddComponent<Main>();
  const auto t0 = Clock::now();
  g_lines.clear();
  while (!root->GetComponent<KSGame>() && Clock::now() - t0 < std::chrono::minutes(10)) {
    g_frame = r.frames.size();
    const double frameStart = engine.clock().Now();
    const double idleBefore = engine.idleHookSeconds();
    const int phase = g_phase.load();
    const auto s0 = Clock::now();
    engine.Step();
    const double stepMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    engine.IdleUntil(frameStart + kFrameTime);
    // A frame that moved the update on belongs to the part it moved into.
    r.frames.push_back({stepMs + (engine.idleHookSeconds() - idleBefore) * 1000.0, std::max(phase, g_phase.load())});
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();

  // The figures count only for an update that completed: the version moved, and a second
  // comparison (unpaced) finds nothing left to download.
  r.moved = Util::GetFileText((doc / "version.txt").string()) == kNew;
  auto check = std::make_shared<FileVersionList>("", false, false);
  TaskHandle h = root->GetComponent<Main>()->StartTask(check->Prepare());
  const auto c0 = Clock::now();
  while (engine.tasks().IsRunning(h) && Clock::now() - c0 < std::chrono::minutes(5)) engine.Step();
  r.checkSeconds = std::chrono::duration<double>(Clock::now() - c0).count();
  r.left = engine.tasks().IsRunning(h) ? size_t(entries) : check->NeedDownloadFiles.size();
  TaskHosts::SetLauncher(nullptr);
  DigestIndex::Close();
  Preferences::Close();
  return r;
}

int Run(int argc, char** argv) {
  g_verbose = std::getenv("LAUNCHER_BENCH_VERBOSE") != nullptr;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  EngineLog::SetConsoleEnabled(false);
  const int hook = EngineLog::AddHook([](const std::string& line, const std::string&, LogType) {
    if (g_verbose) {
      std::lock_guard lock(g_linesLock);
      g_lines.emplace(g_frame.load(), line.substr(0, 160));
    }
    auto reach = [](Phase p) { g_phase = std::max<int>(g_phase, p); };
    if (line.find("正常热更") != std::string::npos)
      reach(kList);
    else if (line.find("download_files") != std::string::npos)
      reach(kDownload);
    else if (line.find("download Task downloadFile: ") != std::string::npos && ++g_downloaded == kChanged)
      reach(kSave);
    else if (line.find("FinishHotUpdate") != std::string::npos)
      reach(kHandOver);
  });
  bool ok = true;
  std::printf("hot update of a first install, %d entries changed, frames paced at %d/s (budget %.0f ms)\n", kChanged,
              Main::kTargetFrameRate, kBudgetMs);
  for (int entries : sizes) {
    SizeResult r = RunSize(entries);
    double worst[kPhases] = {};
    int over = 0;
    for (const Frame& f : r.frames) {
      worst[f.phase] = std::max(worst[f.phase], f.ms);
      if (f.phase != kStart && f.phase != kHandOver && f.ms > kBudgetMs) ++over;
    }
    double update = 0;
    for (int p = kList; p < kHandOver; ++p) update = std::max(update, worst[p]);
    std::printf("%7d entries: %6.1f s, %zu frames; worst frame of the update %.2f ms (%d over budget)\n", entries,
                r.seconds, r.frames.size(), update, over);
    for (int p = 0; p < kPhases; ++p) std::printf("    %-26s worst %7.2f ms\n", kPhaseNames[p], worst[p]);
    std::printf("    second comparison (frames back to back): %.1f s, %zu files left\n", r.checkSeconds, r.left);
    for (size_t i = 0; g_verbose && i < r.frames.size(); ++i) {
      if (r.frames[i].ms <= kBudgetMs) continue;
      std::printf("    frame %zu (%s): %.2f ms\n", i, kPhaseNames[r.frames[i].phase], r.frames[i].ms);
      std::lock_guard lock(g_linesLock);
      for (auto [it, end] = g_lines.equal_range(i); it != end; ++it) std::printf("        %s\n", it->second.c_str());
    }
    if (!r.moved || r.left != 0) {
      std::fprintf(stderr, "bench: at %d entries the update did not complete (version moved: %s, files left: %zu)\n",
                   entries, r.moved ? "yes" : "no", r.left);
      ok = false;
    }
  }
  EngineLog::RemoveHook(hook);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace shell

int main(int argc, char** argv) { return shell::Run(argc, argv); }
