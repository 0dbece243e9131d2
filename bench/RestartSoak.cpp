// The soft restart, many times in one process, while the game is busy: the shell's own
// session runs the packed sample game under the launcher, whose soak mode (sample/lua/main/
// Game/Soak.lua) makes every entry busy (a window, music and sounds, a timeline, a
// background download, messages on the game connection at a high rate) and then asks for a
// restart. Right after the 1st and after the last restart (the frame the restart ran in), it prints
// what a leak would grow: resident memory, the Lua heap, open descriptors, threads, scene
// objects, engine objects, loaded bundles, event-bus handlers, tasks, timers, loose UI
// objects and download managers. Exit status 1 when a figure of the last differs from the
// first (resident memory: by more than 1 MB; descriptors and threads: when they grew), 2 when
// the run did not reach the last restart.
// The gate, the content server (lumora-devserver) and the game server (lumora-netdev) run as
// child processes.
//   bench_RestartSoak [RESTARTS]   (default 200)
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/ShellSession.h"
#include "engine/LuaModule.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "engine/XLuaEvent.h"
#include "launcher/Main.h"
#include "launcher/UpdateFlow.h"
#include "net/NetworkManager.h"
#include "platform/assets/AssetBundle.h"
#include "platform/scene/Application.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "platform/ui/UiObject.h"
#include "resources/DownloadManager.h"
#include "resources/ResMgr.h"
#include "sdk/InitSdk.h"

extern char** environ;

namespace fs = std::filesystem;

namespace shell {
namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

long StatusField(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

struct Figures {
  std::map<std::string, long> values;  // in order of the table below
};

const char* kNames[] = {"resident memory (kB)", "Lua heap (kB)",    "open descriptors",   "threads", "scene objects",
                        "engine objects",       "loaded bundles",   "event-bus handlers", "tasks",   "timers",
                        "loose UI objects",     "download managers"};

// Threads by name ("name x count, ..."), to tell which kind grew.
std::string ThreadNames() {
  std::map<std::string, int> names;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    std::string n = ReadText(e.path() / "comm");
    while (!n.empty() && n.back() == '\n') n.pop_back();
    ++names[n];
  }
  std::string out;
  for (const auto& [n, c] : names) out += (out.empty() ? "" : ", ") + n + " x" + std::to_string(c);
  return out;
}

// Open descriptors by kind ("socket x3, pipe x2, /path x1, ..."), to tell which kind grew.
std::string DescriptorKinds() {
  std::map<std::string, int> kinds;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = fs::read_symlink(e.path(), ec).string();
    if (const auto colon = target.find(':'); colon != std::string::npos && target[0] != '/') target.resize(colon);
    ++kinds[target];
  }
  std::string out;
  for (const auto& [k, c] : kinds) out += (out.empty() ? "" : ", ") + k + " x" + std::to_string(c);
  return out;
}

Figures Measure(Engine& engine) {
  LuaModule::Instance().FullGc();
  // Resident memory is read once the allocator has handed back what is free, so that it
  // shows what is held, not the allocator's caching of freed blocks.
  malloc_trim(0);
  long luaKb = -1;
  if (lua::LuaEnv* env = LuaModule::Instance().luaEnv(); env && !env->Disposed())
    luaKb = lua_gc(env->State(), LUA_GCCOUNT, 0);
  long fds = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++fds;
  Figures f;
  const long values[] = {StatusField("VmRSS"),
                         luaKb,
                         fds - 1,  // the iterator's own
                         StatusField("Threads"),
                         static_cast<long>(engine.SceneObjectCount()),
                         static_cast<long>(Object::LiveCount()),
                         static_cast<long>(AssetBundle::GetAllLoadedAssetBundles().size()),
                         static_cast<long>(XLuaEvent::HandlerCount()),
                         static_cast<long>(engine.tasks().TaskCount()),
                         static_cast<long>(engine.tasks().TimerCount()),
                         static_cast<long>(UiObject::LooseCount()),
                         static_cast<long>(GameEngine::Download::DownloadManager::LiveCount())};
  for (size_t i = 0; i < std::size(kNames); ++i) f.values[kNames[i]] = values[i];
  return f;
}

// A loopback server as a child process (its sockets and memory are not the shell's): the
// first line it prints names its port ("<word> <port>"); stopped at the end.
class ChildServer {
 public:
  ChildServer(std::vector<std::string> args, const fs::path& out) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 400 && port_ == 0 && pid_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      char word[32] = {};
      std::sscanf(ReadText(out).c_str(), "%31s %d", word, &port_);
    }
  }
  ~ChildServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

int Soak(int restarts) {
  char pattern[] = "/tmp/lumora-soak-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 2;
  const fs::path work = made, app = work / "app", doc = work / "doc";
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const std::string pack = "'" + (build / "tools/lumora-pack/lumora-pack").string() + "' '" + LUMORA_BENCH_SOURCE_DIR +
                           "/sample' --app '" + app.string() + "' >/dev/null";
  if (std::system(pack.c_str()) != 0) {
    std::fprintf(stderr, "bench_RestartSoak: cannot pack the sample\n");
    return 2;
  }
  // The gate answers "no update"; the content tree holds the background downloads' file,
  // sent at about 400 kB/s so that every entry's download still runs at its restart.
  fs::create_directories(work / "content");
  std::ofstream(work / "content/big.bin", std::ios::binary) << std::string(4 << 20, 'z');
  std::ofstream(work / "release.txt") << "update_type = 0\ntarget = " << ReadText(app / "version.txt") << "\n";
  ChildServer gate(
      {(build / "tools/lumora-devserver/lumora-devserver").string(), "--release", (work / "release.txt").string(),
       "--content", (work / "content").string(), "--slow", "400000", "--match", "big", "--seconds", "3600"},
      work / "gate.out");
  ChildServer game({(build / "tools/lumora-netdev/lumora-netdev").string(), "--seconds", "3600"}, work / "game.out");
  if (!gate.port() || !game.port()) {
    std::fprintf(stderr, "bench_RestartSoak: the loopback servers did not start\n");
    return 2;
  }
  const std::string gateUrl = "http://127.0.0.1:" + std::to_string(gate.port());
  std::string config = ReadText(app / "config.json");
  config = std::regex_replace(config, std::regex("http://127\\.0\\.0\\.1:[0-9]+"), gateUrl);
  std::ofstream(app / "config.json") << config;
  // The SDK host's JVM with a fixed, touched heap and no compiler threads: its own memory
  // and threads stay put, so what moves is the shell's.
  std::ofstream(app / "shell.settings", std::ios::app)
      << "\njava.options = -Xms48m -Xmx48m -XX:+AlwaysPreTouch -XX:+UseSerialGC -Xint\n";

  int status = 0;
  {
    app::CommonOptions options;
    options.app = app;
    options.data = doc;
    options.fast = true;
    options.seconds = 3600;
    options.logLevel = "Error";
    options.ui.view = app::UiOutputOptions::View::Off;
    app::ShellSession session(options);
    Util::SetPlayerData("sample.soak", std::to_string(restarts));
    Util::SetPlayerData("sample.gameServer", "127.0.0.1:" + std::to_string(game.port()));
    Util::SetPlayerData("sample.soak.download", gateUrl + "/big.bin");
    // The first scene as the launch makes it.
    ResMgr::SetManifestFailureHooks(&UpdateFlow::CleanHotUpdateStatus, {});
    SceneObject* root = SceneObject::Create("Main");
    root->AddComponent<Lumora::InitSdk>();
    root->AddComponent<NetworkManager>();
    root->AddComponent<Main>();

    Engine& engine = session.engine();
    // Measured right after each restart's tear-down and rebuild (the frame it ran in, before
    // the new check): the game of the entry before is gone, the new one not yet there.
    std::map<int, Figures> seen;  // restart -> figures
    std::map<int, std::string> threadNames, descriptorKinds;
    int restarted = 0;
    bool inRestart = false;
    const auto started = std::chrono::steady_clock::now();
    auto progressed = started;
    engine.AddFrameHook(Engine::HookPhase::PostUpdate, [&] {
      Main* main = Main::Instance;
      const bool now = main && main->isRestart;
      const auto clock = std::chrono::steady_clock::now();
      if (now == inRestart || !now) {
        inRestart = now;
        // A game that never gets to its restart ends the run.
        if (clock - progressed > std::chrono::seconds(60)) engine.RequestQuit(2);
        return;
      }
      inRestart = true;
      progressed = clock;
      ++restarted;
      if (restarted == 1 || restarted == restarts) {
        seen[restarted] = Measure(engine);
        threadNames[restarted] = ThreadNames();
        descriptorKinds[restarted] = DescriptorKinds();
      }
      if (restarted % 20 == 0) {
        malloc_trim(0);
        std::fprintf(stderr, "bench_RestartSoak: %d restarts, resident memory %ld kB\n", restarted,
                     StatusField("VmRSS"));
      }
    });
    status = session.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("restart soak: %d restarts of %d asked, %.1f s (%.0f ms per restart)\n", restarted, restarts, seconds,
                1000 * seconds / std::max(1, restarted));
    if (!seen.count(1) || !seen.count(restarts) || status != 0) {
      std::printf("the run ended before the last restart (status %d)\n", status);
      status = 2;
    } else {
      const Figures& first = seen[1];
      const Figures& end = seen[restarts];
      std::printf("%-24s %12s %12s\n", "after restart", "1", std::to_string(restarts).c_str());
      for (const char* name : kNames) {
        const long a = first.values.at(name), b = end.values.at(name);
        // Memory may move within 1 MB; descriptors and threads must not grow (libcurl's
        // connection cache and the connections in flight make the descriptors vary downwards);
        // every count of the shell's own objects must come back exactly.
        const std::string n = name;
        const bool ok = n.starts_with("resident")                   ? b - a <= 1024
                        : n == "open descriptors" || n == "threads" ? b <= a
                                                                    : a == b;
        std::printf("%-24s %12ld %12ld%s\n", name, a, b, ok ? "" : "   <- differs");
        if (!ok) status = 1;
      }
      if (first.values.at("open descriptors") != end.values.at("open descriptors"))
        std::printf("descriptors after restart 1: %s\ndescriptors after restart %d: %s\n", descriptorKinds[1].c_str(),
                    restarts, descriptorKinds[restarts].c_str());
      if (first.values.at("threads") != end.values.at("threads"))
        std::printf("threads after restart 1: %s\nthreads after restart %d: %s\n", threadNames[1].c_str(), restarts,
                    threadNames[restarts].c_str());
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return status;
}

}  // namespace
}  // namespace shell

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::printf(
        "usage: bench_RestartSoak [RESTARTS]\n"
        "Restarts the busy sample game RESTARTS times (default 200) in one process and prints the\n"
        "figures after the first and the last restart; status 1 when they differ, 2 when the run\n"
        "did not get there.\n");
    return 0;
  }
  const int restarts = argc > 1 ? std::atoi(argv[1]) : 200;
  if (restarts < 1) {
    std::fprintf(stderr, "usage: bench_RestartSoak [RESTARTS]\n");
    return 2;
  }
  shell::Application::SetVersion("soak");
  return shell::Soak(restarts);
}
