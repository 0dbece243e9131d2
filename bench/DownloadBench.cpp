// Background download capacity: 100 files of 1 MiB from nginx on loopback through ResMgr's
// download manager with 4 running at once, the frame loop paced at 35 fps by the engine, against the curl
// tool with 4 transfers in parallel; also the main thread's time per frame while downloads
// run. Prints the median of several rounds and the ratio.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/TaskHosts.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Component.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/web/Reachability.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"

extern char** environ;

namespace shell {
namespace {

constexpr int kFiles = 100;
constexpr size_t kFileSize = 1024 * 1024;
constexpr int kParallel = 4;
constexpr int kRounds = 5;
constexpr double kFrameTime = 1.0 / 35;

struct Host : Component {};

int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

bool Accepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// nginx serving `root` on 127.0.0.1, in the foreground as our child; stopped with it.
class Nginx {
 public:
  Nginx(const std::filesystem::path& prefix, const std::filesystem::path& root) : port_(FreePort()) {
    std::filesystem::create_directories(prefix / "logs");
    const auto conf = prefix / "nginx.conf";
    std::ofstream(conf) << "daemon off;\nworker_processes 2;\npid " << (prefix / "nginx.pid").string()
                        << ";\nerror_log " << (prefix / "logs/error.log").string()
                        << ";\nevents { worker_connections 256; }\nhttp {\n access_log off;\n sendfile on;\n"
                        << " client_body_temp_path " << prefix.string() << "/tmp;\n"
                        << " server { listen 127.0.0.1:" << port_ << "; root " << root.string() << "; }\n}\n";
    std::vector<std::string> args = {"nginx", "-p", prefix.string(), "-c", conf.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start nginx\n");
      std::exit(1);
    }
    for (int i = 0; i < 500 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Accepts(port_)) {
      std::fprintf(stderr, "nginx did not come up\n");
      std::exit(1);
    }
  }
  ~Nginx() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Round {
  double seconds = 0;
  double meanFrameMs = 0;
  double maxFrameMs = 0;
};

Round ManagerRound(Engine& engine, const std::string& base, const std::filesystem::path& doc) {
  std::filesystem::remove_all(doc / "got");
  int done = 0, failed = 0;
  ResMgr::InitDownTask();
  ResMgr::SetTaskCore(kParallel, 64);
  for (int i = 0; i < kFiles; ++i) {
    GameEngine::Download::TaskInfo t;
    t.saveName = "got/f" + std::to_string(i);
    t.bundleName = t.saveName;
    t.resUrl = base + "/f" + std::to_string(i);
    t.totalSize = static_cast<int64_t>(kFileSize);
    t.errorCount = 1;
    t.callback = [&](bool ok) { ok ? ++done : ++failed; };
    ResMgr::TaskEnqueue(t);
    ResMgr::TaskUpdateOrder(t.saveName, 1, false);
  }
  Round r;
  double frameTotal = 0;
  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  ResMgr::ReStartDown();
  // The engine's own pacing: between frames it waits, taking up finished transfers as the
  // transfer thread reports them. Main-thread time per frame is the frame plus that work.
  while (done + failed < kFiles) {
    const double frameStart = engine.clock().Now();
    const double idleBefore = engine.idleHookSeconds();
    const auto f0 = std::chrono::steady_clock::now();
    engine.Step();
    const double stepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count();
    engine.IdleUntil(frameStart + kFrameTime);
    const double ms = stepMs + (engine.idleHookSeconds() - idleBefore) * 1000.0;
    frameTotal += ms;
    r.maxFrameMs = std::max(r.maxFrameMs, ms);
    ++frames;
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.meanFrameMs = frameTotal / frames;
  ResMgr::ClearDownloadMgr();
  if (failed) {
    std::fprintf(stderr, "%d downloads failed\n", failed);
    std::exit(1);
  }
  for (int i = 0; i < kFiles; ++i)
    if (std::filesystem::file_size(doc / "got" / ("f" + std::to_string(i))) != kFileSize) {
      std::fprintf(stderr, "wrong file size\n");
      std::exit(1);
    }
  return r;
}

double CurlRound(const std::string& base, const std::filesystem::path& dir) {
  std::string cmd = "curl --no-progress-meter --fail --parallel --parallel-max " + std::to_string(kParallel);
  for (int i = 0; i < kFiles; ++i)
    cmd += " -o '" + (dir / ("c" + std::to_string(i))).string() + "' " + base + "/f" + std::to_string(i);
  const auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "curl failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Main() {
  EngineLog::SetConsoleEnabled(false);
  const auto dir = std::filesystem::temp_directory_path() / ("lumora-downloadbench-" + std::to_string(::getpid()));
  const auto root = dir / "www";
  const auto doc = dir / "doc";
  std::filesystem::create_directories(root);
  std::filesystem::create_directories(doc);
  std::string body(kFileSize, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + i / 4099);
  for (int i = 0; i < kFiles; ++i) std::ofstream(root / ("f" + std::to_string(i)), std::ios::binary) << body;

  double curlMedian = 0;
  std::vector<Round> rounds;
  {
    Nginx nginx(dir / "nginx", root);
    const std::string base = "http://127.0.0.1:" + std::to_string(nginx.port());
    EngineConfig config;
    config.targetFrameRate = 35;
    config.dataDir = doc;
    Engine engine(config);
    KResourceModule::Reset();
    Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    Host* host = SceneObject::Create("Main")->AddComponent<Host>();
    TaskHosts::SetLauncher(host);
    engine.Step();

    std::vector<double> curl;
    ManagerRound(engine, base, doc);  // warm-up
    CurlRound(base, dir);
    for (int i = 0; i < kRounds; ++i) {
      rounds.push_back(ManagerRound(engine, base, doc));
      curl.push_back(CurlRound(base, dir));
    }
    curlMedian = Median(curl);
    TaskHosts::SetLauncher(nullptr);
  }
  std::filesystem::remove_all(dir);

  std::vector<double> secs, mean, worst;
  for (const auto& r : rounds) {
    secs.push_back(r.seconds);
    mean.push_back(r.meanFrameMs);
    worst.push_back(r.maxFrameMs);
  }
  const double megabytes = static_cast<double>(kFiles * kFileSize) / (1024.0 * 1024.0);
  const double oursRate = megabytes / Median(secs);
  const double curlRate = megabytes / curlMedian;
  std::printf("%d x %zu MiB from nginx, %d at once, frame loop at 35 fps, median of %d rounds\n", kFiles,
              kFileSize >> 20, kParallel, kRounds);
  std::printf("download manager: %8.1f MiB/s (%.3f s)\n", oursRate, Median(secs));
  std::printf("curl:             %8.1f MiB/s (%.3f s)\n", curlRate, curlMedian);
  std::printf("ratio:            %8.1f %%  (target: at least 80 %%)\n", 100.0 * oursRate / curlRate);
  std::printf("main thread per frame: mean %.3f ms, worst %.3f ms (median over rounds; target: at most 1 ms)\n",
              Median(mean), Median(worst));
  return 0;
}

}  // namespace
}  // namespace shell

int main() { return shell::Main(); }
