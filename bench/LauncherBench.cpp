// Hot update of many files from nginx on loopback: the launcher's list fetch and comparison,
// then its download, against the curl tool fetching the same files 5 in parallel. The
// launcher starts at most one new file per frame (35 frames per second, paced by the engine,
// which takes up finished transfers in the wait between frames), so its download time is
// bound by max(files / frame rate, bytes / curl's rate); the bench prints its time against
// that bound, the main thread's time per frame, and a second comparison right after,
// answered by the digest index. Medians of alternated rounds. Fails when a file is left to
// download after an update.
//   bench_LauncherBench [FILES KIB_PER_FILE]...
//   (default 500 x 400, 50 x 4096, 10 x 20480 and 5 x 40960 KiB: 200 to 210 MB each)
// LAUNCHER_BENCH_ROUNDS (default 3); LAUNCHER_BENCH_PRODUCTION=1: the log level of production
// builds (errors only), which drops the downloader's per-frame warnings.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "launcher/DigestIndex.h"
#include "launcher/FileVersionList.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "resources/KResourceModule.h"
#include "sdk/KiroSdkTool.h"
#include "telemetry/LossTrack.h"
#include "tests/support/NginxFixture.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrameRate = 35;
constexpr double kTarget = 1.25;  // download time within this factor of the bound

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Host : public Component {};

struct FrameStats {
  std::vector<double> ms;
  void Add(double v) { ms.push_back(v); }
  double Max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  double Percentile(double p) const {
    if (ms.empty()) return 0;
    auto v = ms;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs frames paced by the engine until the task ends; a frame's main-thread time is its
// step plus the idle hooks run in the wait after it. `paced` false runs frames back to back.
double RunTask(Engine& engine, Component* host, Task task, FrameStats& frames, bool paced = true) {
  const auto start = Clock::now();
  TaskHandle h = host->StartTask(std::move(task));
  while (engine.tasks().IsRunning(h)) {
    const double frameStart = engine.clock().Now();
    const double idleBefore = engine.idleHookSeconds();
    const auto t0 = Clock::now();
    engine.Step();
    const double stepMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (paced) engine.IdleUntil(frameStart + 1.0 / kFrameRate);
    frames.Add(stepMs + (engine.idleHookSeconds() - idleBefore) * 1000.0);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Shape {
  int files;
  size_t kib;
};

struct Round {
  double prepare = 0, download = 0;
  FrameStats compare, fetch;
};

// One shape: content on nginx, curl rounds and launcher rounds alternated. False when an
// update left files to download.
bool RunShape(const Shape& shape, int rounds) {
  const size_t size = shape.kib * 1024;
  test::TempDir dir;
  const fs::path app = dir.path() / "app", doc = dir.path() / "doc", content = dir.path() / "content";
  const std::string version = "1.0.1009008001", b = "Bundles/Android/";
  std::mt19937 rng(7);
  std::string list, curlConfig;
  for (int i = 0; i < shape.files; ++i) {
    std::string bytes(size, 'x');
    for (size_t k = 0; k < bytes.size(); k += 64) bytes[k] = static_cast<char>(rng());
    const std::string name = "f" + std::to_string(i) + ".bundle", md5 = Util::md5(bytes);
    Write(content / "1.0" / b / (name + "." + md5), bytes);
    list += name + "|" + md5 + "|" + std::to_string(bytes.size()) + "\n";
    curlConfig += "url = \"http://127.0.0.1:PORT/1.0/" + b + name + "." + md5 + "\"\noutput = \"" +
                  (dir.path() / "curl" / name).string() + "\"\n";
  }
  Bytes gz = Util::Zip(list);
  Write(content / "1.0" / b / ("version_list." + version), std::string(gz.begin(), gz.end()));
  test::NginxServer nginx(content);
  if (!nginx.available()) {
    std::fprintf(stderr, "no nginx at %s\n", test::NginxServer::kBinary);
    std::exit(1);
  }
  for (size_t pos; (pos = curlConfig.find("PORT")) != std::string::npos;)
    curlConfig.replace(pos, 4, nginx.Url().substr(nginx.Url().rfind(':') + 1));
  Write(dir.path() / "curl.cfg", curlConfig);
  const std::string cmd =
      "curl --no-progress-meter --fail --parallel --parallel-max 5 -K " + (dir.path() / "curl.cfg").string();

  Write(app / "version.txt", "1.0.1009008000");
  Write(app / "stage", "Develop");
  Write(app / "config.json", "{\"Develop\": {\"Gate\": \"" + nginx.Url() + "\", \"Hotupdate\": \"" + nginx.Url() + "\"}}");
  Bytes empty = Util::Zip(std::string());
  Write(app / b / "version_list", std::string(empty.begin(), empty.end()));
  fs::create_directories(doc);
  EngineConfig config;
  config.appArea = app;
  config.dataDir = doc;
  config.targetFrameRate = kFrameRate;
  Engine engine(config);
  Application::SetPaths(app, doc);
  KResourceModule::Reset();
  KResourceModule::Instance();
  GateConfig::Reset();
  GameVersion::RemoteVersion = std::make_shared<Version>(version);
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
  TaskHosts::SetLauncher(host);
  // The launcher brings the SDK facade up and reports its first funnel steps before the
  // check (the first calls start the host side).
  Lumora::SDK::KiroSdkTool::Instance().Init();
  LossTrack::Add(LossReason::launchgame, "1");

  std::vector<double> curlSeconds;
  std::vector<Round> ours;
  size_t left = 0;
  double prepare2 = 0, prepare3 = 0;
  int64_t hashedSecond = 0;
  FrameStats compare2, compare3;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(dir.path() / "curl");
    fs::create_directories(dir.path() / "curl");
    const auto c0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "curl failed\n");
      std::exit(1);
    }
    curlSeconds.push_back(std::chrono::duration<double>(Clock::now() - c0).count());
    fs::remove_all(dir.path() / "curl");

    // The launcher: comparison and download of the same list into an empty document area.
    DigestIndex::Close();
    fs::remove_all(doc);
    fs::create_directories(doc);
    Round round;
    auto list1 = std::make_shared<FileVersionList>("", false, false);
    round.prepare = RunTask(engine, host, list1->Prepare(), round.compare);
    round.download = RunTask(engine, host, list1->Download(nullptr, nullptr, 5), round.fetch);
    ours.push_back(std::move(round));
    // A second check right after, answered by the digest index: nothing is left.
    const int64_t hashedBefore = DigestIndex::HashedCount();
    auto list2 = std::make_shared<FileVersionList>("", false, false);
    compare2 = {};
    prepare2 = RunTask(engine, host, list2->Prepare(), compare2);
    hashedSecond = DigestIndex::HashedCount() - hashedBefore;
    left = std::max(left, list2->NeedDownloadFiles.size());
  }
  // A check without the index (as before it existed): every file hashed, on the pool.
  DigestIndex::Close();
  fs::remove(doc / "digest_index.db");
  auto list3 = std::make_shared<FileVersionList>("", false, false);
  prepare3 = RunTask(engine, host, list3->Prepare(), compare3);
  TaskHosts::SetLauncher(nullptr);
  DigestIndex::Close();

  std::vector<double> prepares, downloads, fetchMax, fetchP99, compareMax;
  for (const Round& r : ours) {
    prepares.push_back(r.prepare);
    downloads.push_back(r.download);
    fetchMax.push_back(r.fetch.Max());
    fetchP99.push_back(r.fetch.Percentile(0.99));
    compareMax.push_back(r.compare.Max());
  }
  const double mb = double(shape.files) * double(size) / 1e6;
  const double curl = Median(curlSeconds), download = Median(downloads);
  const double bound = std::max(double(shape.files) / kFrameRate, curl);
  std::printf("%d files of %zu KiB, %.1f MB, from nginx on loopback (median of %d rounds)\n", shape.files, shape.kib,
              mb, rounds);
  std::printf("  curl, 5 parallel:        %7.3f s  %7.1f MB/s\n", curl, mb / curl);
  std::printf("  launcher download:       %7.3f s  %7.1f MB/s  = %.2f x the bound max(files / %d, curl) = %.3f s"
              " (target: at most %.2f x)\n",
              download, mb / download, download / bound, kFrameRate, bound, kTarget);
  std::printf("  list + comparison before: %6.3f s, frame max %.2f ms\n", Median(prepares), Median(compareMax));
  std::printf("  main thread per frame, download: max %.2f ms, p99 %.2f ms\n", Median(fetchMax), Median(fetchP99));
  std::printf("  second check with the digest index: %.3f s, %lld files hashed, frame max %.2f ms\n", prepare2,
              static_cast<long long>(hashedSecond), compare2.Max());
  std::printf("  the same check without the index:   %.3f s, frame max %.2f ms, p99 %.2f ms\n", prepare3,
              compare3.Max(), compare3.Percentile(0.99));
  std::printf("  files left to download afterwards: %zu\n", left);
  // The figures count only for updates that completed and checks that found them so.
  if (left != 0) {
    std::fprintf(stderr, "bench: %zu files were still to download after the update\n", left);
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  std::vector<Shape> shapes;
  for (int i = 1; i + 1 < argc; i += 2) shapes.push_back({std::atoi(argv[i]), size_t(std::atoi(argv[i + 1]))});
  if (shapes.empty()) shapes = {{500, 400}, {50, 4096}, {10, 20480}, {5, 40960}};
  const char* roundsText = std::getenv("LAUNCHER_BENCH_ROUNDS");
  const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 3);
  EngineLog::SetConsoleEnabled(false);
  if (std::getenv("LAUNCHER_BENCH_PRODUCTION")) Log::SetLogLevel(LogLevel::Error);
  bool ok = true;
  for (const Shape& s : shapes) ok = RunShape(s, rounds) && ok;
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace shell

int main(int argc, char** argv) { return shell::Run(argc, argv); }
