// Hot update of many files from nginx on loopback: wall time of the launcher's comparison and
// download against the curl tool fetching the same files 5 in parallel, the main thread's
// time per frame (35 frames per second, paced) during the comparison and the download, and a
// second comparison right after, answered by the digest index.
//   bench_LauncherBench [FILES [KIB_PER_FILE]]   (default 500 files of 400 KiB: 200 MB)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "engine/TaskHosts.h"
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

// Runs paced frames until the task ends; returns the wall time in seconds.
double RunTask(Engine& engine, Component* host, Task task, FrameStats& frames) {
  const auto start = Clock::now();
  TaskHandle h = host->StartTask(std::move(task));
  auto next = Clock::now();
  while (engine.tasks().IsRunning(h)) {
    const auto t0 = Clock::now();
    engine.Step();
    frames.Add(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    next += std::chrono::microseconds(1000000 / 35);
    std::this_thread::sleep_until(next);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 500;
  const size_t size = (argc > 2 ? std::atoi(argv[2]) : 400) * size_t(1024);
  EngineLog::SetConsoleEnabled(false);
  // LAUNCHER_BENCH_PRODUCTION=1: the log level of production builds (errors only), which
  // drops the downloader's per-frame warnings.
  if (std::getenv("LAUNCHER_BENCH_PRODUCTION")) Log::SetLogLevel(LogLevel::Error);
  test::TempDir dir;
  const fs::path app = dir.path() / "app", doc = dir.path() / "doc", content = dir.path() / "content";
  const std::string version = "1.0.1009008001", b = "Bundles/Android/";
  std::mt19937 rng(7);
  std::string list, curlConfig;
  for (int i = 0; i < files; ++i) {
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
    return 1;
  }
  for (size_t pos; (pos = curlConfig.find("PORT")) != std::string::npos;)
    curlConfig.replace(pos, 4, nginx.Url().substr(nginx.Url().rfind(':') + 1));
  Write(dir.path() / "curl.cfg", curlConfig);
  fs::create_directories(dir.path() / "curl");

  // The curl tool: the same files, 5 in parallel, into files.
  const auto c0 = Clock::now();
  const std::string cmd = "curl --no-progress-meter --fail --parallel --parallel-max 5 -K " + (dir.path() / "curl.cfg").string();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "curl failed\n");
    return 1;
  }
  const double curlSeconds = std::chrono::duration<double>(Clock::now() - c0).count();
  fs::remove_all(dir.path() / "curl");

  // The launcher: comparison and download of the same list into an empty document area.
  Write(app / "version.txt", "1.0.1009008000");
  Write(app / "stage", "Develop");
  Write(app / "config.json", "{\"Develop\": {\"Gate\": \"" + nginx.Url() + "\", \"Hotupdate\": \"" + nginx.Url() + "\"}}");
  Bytes empty = Util::Zip(std::string());
  Write(app / b / "version_list", std::string(empty.begin(), empty.end()));
  fs::create_directories(doc);
  EngineConfig config;
  config.appArea = app;
  config.dataDir = doc;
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
  auto list1 = std::make_shared<FileVersionList>("", false, false);
  FrameStats compare1, download;
  const double prepare1 = RunTask(engine, host, list1->Prepare(), compare1);
  const double fetch = RunTask(engine, host, list1->Download(nullptr, nullptr, 5), download);
  const int64_t hashedBefore = DigestIndex::HashedCount();
  auto list2 = std::make_shared<FileVersionList>("", false, false);
  FrameStats compare2;
  const double prepare2 = RunTask(engine, host, list2->Prepare(), compare2);
  const int64_t hashedSecond = DigestIndex::HashedCount() - hashedBefore;
  // A check without the index (as before it existed): every file hashed, on the pool.
  DigestIndex::Close();
  fs::remove(doc / "digest_index.db");
  auto list3 = std::make_shared<FileVersionList>("", false, false);
  FrameStats compare3;
  const double prepare3 = RunTask(engine, host, list3->Prepare(), compare3);

  const double mb = double(files) * double(size) / 1e6;
  const double ours = prepare1 + fetch;
  std::printf("hot update of %d files, %.1f MB, from nginx on loopback\n", files, mb);
  std::printf("curl, 5 parallel:          %7.3f s  %7.1f MB/s\n", curlSeconds, mb / curlSeconds);
  std::printf("launcher (list + compare + download): %7.3f s  %7.1f MB/s  = %.0f %% of curl's speed (target: at least 80 %%)\n",
              ours, mb / ours, 100.0 * curlSeconds / ours);
  std::printf("  files left to download afterwards: %zu\n", list2->NeedDownloadFiles.size());
  std::printf("main thread per frame, first comparison: max %.2f ms, p99 %.2f ms (%zu frames)\n", compare1.Max(),
              compare1.Percentile(0.99), compare1.ms.size());
  std::printf("  first comparison frames (ms):");
  for (double v : compare1.ms) std::printf(" %.1f", v);
  std::printf("\n");
  std::printf("main thread per frame, download:         max %.2f ms, p99 %.2f ms (%zu frames)\n", download.Max(),
              download.Percentile(0.99), download.ms.size());
  std::printf("second check with the digest index:      %.3f s, %lld files hashed, frame max %.2f ms\n", prepare2,
              static_cast<long long>(hashedSecond), compare2.Max());
  std::printf("the same check without the index:        %.3f s, frame max %.2f ms, p99 %.2f ms\n", prepare3,
              compare3.Max(), compare3.Percentile(0.99));
  TaskHosts::SetLauncher(nullptr);
  DigestIndex::Close();
  // The figures count only for an update that completed and a second check that found it so.
  if (!list2->NeedDownloadFiles.empty()) {
    std::fprintf(stderr, "bench: %zu files were still to download after the update\n", list2->NeedDownloadFiles.size());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace shell

int main(int argc, char** argv) { return shell::Main(argc, argv); }
