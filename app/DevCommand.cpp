// `lumora-shell dev SOURCE_DIR`: the game programmer's loop. Packs the source folder, starts
// the development gate and content server and the game server on free loopback ports,
// points the packed content at them and runs the game; then watches the folder: a saved
// change is packed as the next version, the gate offers it, and the running game restarts
// into it (the soft restart: the document area stays). A change that does not pack (a Lua
// syntax error, a bad asset) is shown with its file and line, and the game keeps the last
// good version.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ChildProcess.h"
#include "app/Commands.h"
#include "app/LauncherScene.h"
#include "app/ShellSession.h"
#include "app/SourceWatcher.h"
#include "app/UiOutputs.h"
#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "launcher/Main.h"
#include "platform/base/CallOut.h"
#include "platform/lua/Lua.h"
#include "platform/scene/Time.h"

namespace shell::app {
namespace {

namespace fs = std::filesystem;

// A saved change is packed once the folder has been quiet this long (an editor's save is
// often several writes).
constexpr double kQuietSeconds = 0.1;
// The servers live as long as the shell (they end with it); this bounds them if it hangs.
constexpr const char* kServerSeconds = "31536000";

struct Version {
  std::string major, minor;
  unsigned long long fix = 0;
  std::string Text() const { return major + "." + minor + "." + std::to_string(fix); }
};

std::optional<Version> ParseVersion(const std::string& text) {
  size_t a = text.find('.'), b = a == std::string::npos ? a : text.find('.', a + 1);
  if (b == std::string::npos) return std::nullopt;
  Version v{text.substr(0, a), text.substr(a + 1, b - a - 1), 0};
  try {
    size_t used = 0;
    v.fix = std::stoull(text.substr(b + 1), &used);
    if (used != text.size() - b - 1) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return v;
}

nlohmann::json ReadJson(const fs::path& file) {
  nlohmann::json j = nlohmann::json::parse(ReadText(file), nullptr, false);
  if (!j.is_object()) throw UsageError(file.string() + " is not a JSON object");
  return j;
}

void WriteText(const fs::path& file, const std::string& text) {
  const fs::path tmp = file.string() + ".tmp";
  std::ofstream(tmp, std::ios::binary) << text;
  fs::rename(tmp, file);
}

// Waits until `file` has a line "<key> <number>"; the number, or 0 after `seconds`.
int ReadPort(ChildProcess& process, const fs::path& file, const std::string& key, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = ReadText(file);
    for (size_t pos = 0; (pos = text.find(key + " ", pos)) != std::string::npos; pos += key.size())
      if (pos == 0 || text[pos - 1] == '\n') return std::atoi(text.c_str() + pos + key.size() + 1);
    if (process.Poll()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// The packer's first message line, with the staged copy's paths turned back into the
// source folder's (so that "file:line" points at the file the programmer edits).
std::string PackMessage(std::string text, const fs::path& staged, const fs::path& source) {
  const std::string from = staged.string(), to = source.string();
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  const std::string lua = "Lua syntax error: lua/";
  if (size_t at = text.find(lua); at != std::string::npos) text.insert(at + lua.size() - 4, to + "/");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string prefix = "lumora-pack: ";
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return text;
}

class DevLoop {
 public:
  DevLoop(fs::path source, fs::path work) : source_(std::move(source)), work_(std::move(work)) {
    pack_ = FindTool("lumora-pack");
    devserver_ = FindTool("lumora-devserver");
    netdev_ = FindTool("lumora-netdev");
    for (const auto& [tool, name] :
         {std::pair{&pack_, "lumora-pack"}, {&devserver_, "lumora-devserver"}, {&netdev_, "lumora-netdev"}})
      if (tool->empty()) throw UsageError(std::string("dev needs ") + name + " (build it, or put it on PATH)");
    nlohmann::json pack = ReadJson(source_ / "pack.json");
    auto v = pack.contains("version") && pack["version"].is_string() ? ParseVersion(pack["version"].get<std::string>())
                                                                     : std::nullopt;
    if (!v) throw UsageError((source_ / "pack.json").string() + ": \"version\" must be three numbers a.b.c");
    version_ = *v;
    stage_ = pack.value("stage", std::string());
  }

  fs::path app() const { return work_ / "app"; }

  // The first version: packed into the in-app area and the content tree, the servers up,
  // the in-app configuration pointed at them. Throws UsageError when that fails.
  void Prepare() {
    std::error_code ec;
    fs::remove_all(work_ / "app", ec);
    fs::remove_all(work_ / "content", ec);
    fs::create_directories(work_, ec);
    StartPack(version_, work_ / "app");
    std::optional<int> status = packer_->Wait(120);
    if (status != 0) throw UsageError("the source folder does not pack: " + FinishedPackMessage());
    packer_.reset();
    Log::Info("dev: version {0} packed from {1}", version_.Text(), source_.string());

    WriteText(work_ / "release.txt", Release(0, version_));
    gate_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{devserver_.string(), "--release", (work_ / "release.txt").string(), "--content",
                                 (work_ / "content").string(), "--seconds", kServerSeconds},
        work_ / "devserver.out", work_ / "devserver.log");
    const int gatePort = ReadPort(*gate_, work_ / "devserver.out", "devserver", 10);
    if (gatePort <= 0) throw UsageError("lumora-devserver did not start: " + ReadText(work_ / "devserver.log"));
    std::vector<std::string> game{netdev_.string(), "--seconds", kServerSeconds};
    if (fs::is_regular_file(source_ / "proto" / "protocol.pb", ec))
      game.insert(game.end(), {"--schema", (source_ / "proto" / "protocol.pb").string()});
    server_ = std::make_unique<ChildProcess>(game, work_ / "netdev.out", work_ / "netdev.log");
    const int gamePort = ReadPort(*server_, work_ / "netdev.out", "game", 10);
    if (gamePort <= 0) throw UsageError("lumora-netdev did not start: " + ReadText(work_ / "netdev.log"));
    PointAt(gatePort, gamePort);
    Log::Info("dev: gate and content server on 127.0.0.1:{0}, game server on 127.0.0.1:{1}", gatePort, gamePort);
  }

  // Every frame: saved changes start a pack once the folder is quiet; a finished pack is
  // offered by the gate and the game restarts into it.
  void Frame() {
    const double now = Time::realtimeSinceStartup();
    for (const std::string& path : watcher_->Changes()) {
      std::error_code ec;
      if (fs::exists(source_ / path, ec)) Log::Info("dev: changed {0}", path);  // (a gone file is a change too)
      changedAt_ = now;
    }
    if (packer_) {
      if (std::optional<int> status = packer_->Poll()) FinishPack(*status, now);
      return;
    }
    if (changedAt_ >= 0 && now - changedAt_ >= kQuietSeconds) {
      changedAt_ = -1;
      Version next = version_;
      next.fix = ++lastFix_;
      packStarted_ = now;
      try {
        StartPack(next, work_ / "app-next");
        packing_ = next;
      } catch (const std::exception& e) {
        --lastFix_;
        Log::Error(std::string("dev: cannot pack: ") + e.what());
      }
    }
  }

  void Watch() {
    lastFix_ = version_.fix;
    watcher_ = std::make_unique<SourceWatcher>(source_);
    Log::Info("dev: watching {0}; a saved change becomes the next version", source_.string());
  }

  void Stop() {
    packer_.reset();
    gate_.reset();
    server_.reset();
  }

 private:
  static std::string Release(int updateType, const Version& target) {
    return "# Written by lumora-shell dev: the version the gate offers.\nupdate_type = " + std::to_string(updateType) +
           "\ntarget = " + target.Text() + "\n";
  }

  // The source as the packer takes it: a copy whose pack.json names `version`.
  void StartPack(const Version& version, const fs::path& app) {
    const fs::path staged = work_ / "source";
    std::error_code ec;
    fs::remove_all(staged, ec);
    fs::copy(source_, staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) throw UsageError("cannot copy " + source_.string() + ": " + ec.message());
    nlohmann::json pack = ReadJson(staged / "pack.json");
    pack["version"] = version.Text();
    WriteText(staged / "pack.json", pack.dump(2));
    // No patches: the game fetches whole files over loopback, and making them would cost
    // seconds per save with large content.
    packer_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{pack_.string(), staged.string(), "--app", app.string(), "--server",
                                 (work_ / "content").string(), "--patch-versions", "0"},
        work_ / "pack.out", work_ / "pack.err");
  }

  std::string FinishedPackMessage() const {
    std::string err = ReadText(work_ / "pack.err");
    return PackMessage(err.substr(0, err.find('\n')), work_ / "source", source_);
  }

  void FinishPack(int status, double now) {
    packer_.reset();
    const Version next = *packing_;
    packing_.reset();
    if (status != 0) {
      const std::string message = FinishedPackMessage() + " (the game keeps version " + version_.Text() + ")";
      Log::Error("dev: " + message);  // (the terminal view shows errors at its foot)
      --lastFix_;                     // the next try takes the same number
      return;
    }
    version_ = next;
    WriteText(work_ / "release.txt", Release(3, version_));
    const int ms = static_cast<int>((now - packStarted_) * 1000);
    Log::Info("dev: version {0} packed in {1} ms; the gate offers it", version_.Text(), ms);
    UiOutputs::Note("dev: version " + version_.Text() + " packed in " + std::to_string(ms) + " ms");
    for (const std::string& line : SummaryLines()) Log::Info("dev: " + line);
    RestartGame();
  }

  // What the packer said about the server tree (the files of the release).
  std::vector<std::string> SummaryLines() const {
    std::vector<std::string> lines;
    const std::string out = ReadText(work_ / "pack.out");
    for (size_t start = 0; start < out.size();) {
      size_t end = out.find('\n', start);
      std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? out.size() : end + 1;
      const std::string prefix = "lumora-pack:   ";
      if (line.rfind(prefix, 0) == 0)
        lines.push_back(line.substr(prefix.size()));
      else if (line.find("a client of") != std::string::npos)
        lines.push_back(line.substr(line.find("a client of")));
    }
    return lines;
  }

  // The soft restart of the running game: the launcher tears the game down, checks again and
  // updates into the version the gate now offers; the document area stays. A game that
  // defines DevLoop.OnNewVersion(version) takes down what it made itself first.
  void RestartGame() {
    Main* main = Main::Instance.Get();
    if (!main) {
      Log::Warning("dev: no launcher runs; version {0} waits for the next start", version_.Text());
      return;
    }
    if (lua::LuaEnv* env = LuaModule::Instance().luaEnv()) {
      const std::string next = version_.Text();
      (void)CallOut(NoOwner{}, "DevLoop.OnNewVersion", [env, &next] {
        const std::string_view hook(kGameHook);
        env->Load(std::span(reinterpret_cast<const uint8_t*>(hook.data()), hook.size()), "=dev").Call(next);
      });
    }
    if (!Main::Instance.Get()) return;  // the game's hook ended the launcher
    Log::Info("dev: restarting the game into version {0}", version_.Text());
    Main::Instance.Get()->Restart();
  }

  static constexpr const char* kGameHook = R"(
local version = ...
if type(DevLoop) == "table" and type(DevLoop.OnNewVersion) == "function" then DevLoop.OnNewVersion(version) end)";

  // The stage section of the packed configuration names the servers on loopback.
  void PointAt(int gatePort, int gamePort) {
    const fs::path file = work_ / "app" / "config.json";
    nlohmann::ordered_json config = nlohmann::ordered_json::parse(ReadText(file));
    auto& section = config[stage_];
    const std::string gate = "http://127.0.0.1:" + std::to_string(gatePort);
    for (const char* key : {"Gate", "ExamineGate", "Hotupdate", "WhiteHotupdate"}) section[key] = gate;
    section["BackupGates"] = nlohmann::ordered_json::array();
    section["BackupHotupdates"] = nlohmann::ordered_json::array();
    section["GameServer"] = "127.0.0.1:" + std::to_string(gamePort);
    section["DevLoop"] = "true";
    WriteText(file, config.dump(2));
  }

  fs::path source_, work_;
  fs::path pack_, devserver_, netdev_;
  Version version_;
  std::string stage_;
  unsigned long long lastFix_ = 0;
  std::unique_ptr<ChildProcess> packer_, gate_, server_;
  std::optional<Version> packing_;
  std::unique_ptr<SourceWatcher> watcher_;
  double changedAt_ = -1, packStarted_ = 0;
};

}  // namespace

int DevCommand(int argc, char** argv) {
  CommonOptions options;
  fs::path source, work;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--work") {
      if (i + 1 >= argc) throw UsageError("option --work needs a value");
      work = argv[++i];
    } else if (a == "--app") {
      throw UsageError("dev packs its own in-app area from SOURCE_DIR; --app is for run");
    } else if (!a.empty() && a[0] == '-') {
      if (!ParseCommonOption(argc, argv, i, options, /*allowFast=*/true))
        throw UsageError("unknown option '" + a + "' for dev");
    } else if (source.empty()) {
      source = a;
    } else {
      throw UsageError("dev takes one source folder");
    }
  }
  if (source.empty()) throw UsageError("dev needs the source folder (sample/, or your game's)");
  std::error_code ec;
  if (!fs::is_regular_file(source / "pack.json", ec))
    throw UsageError("'" + source.string() + "' is no source folder (it has no pack.json)");
  source = fs::absolute(source, ec).lexically_normal();
  if (work.empty()) work = ".lumora-dev";
  work = fs::absolute(work, ec).lexically_normal();
  if (options.data.empty()) options.data = work / "doc";
  if (options.logFormat.empty()) options.logFormat = "compact";
  Log::SetConsole(options.logFormat == "compact" ? Log::ConsoleForm::Compact : Log::ConsoleForm::Full);

  DevLoop loop(source, work);
  loop.Prepare();
  options.app = loop.app();
  int status = 0;
  {
    ShellSession session(options);
    Log::SetIsLogFile(true);
    loop.Watch();
    StartLauncherScene();
    int hook = session.engine().AddFrameHook(Engine::HookPhase::PostUpdate, [&loop] { loop.Frame(); });
    status = session.Run();
    session.engine().RemoveFrameHook(hook);
  }
  loop.Stop();
  return status;
}

}  // namespace shell::app
