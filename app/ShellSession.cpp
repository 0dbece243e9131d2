#include "app/ShellSession.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include "config/GateConfig.h"
#include "engine/Log.h"
#include "platform/base/Settings.h"
#include "platform/host/AndroidHelper.h"
#include "platform/scene/Application.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiRoot.h"
#include "platform/web/WebRequest.h"
#include "platform/webview/Browser.h"

namespace shell::app {
namespace {
Engine* g_engine = nullptr;

std::atomic<int> g_signals{0};

// The first signal asks the frame loop to stop between frames; a second one ends the
// process at once (script code in an endless loop never returns to the frame loop).
extern "C" void OnTerminate(int sig) {
  if (g_signals.fetch_add(1) > 0 || !g_engine) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_engine->RequestQuit(0);
}

std::optional<LogLevel> ParseLevel(std::string text) {
  for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  static const std::pair<const char*, LogLevel> kLevels[] = {
      {"all", LogLevel::All},   {"trace", LogLevel::Trace},     {"debug", LogLevel::Debug},
      {"info", LogLevel::Info}, {"warning", LogLevel::Warning}, {"error", LogLevel::Error}};
  for (auto& [name, level] : kLevels)
    if (text == name) return level;
  return std::nullopt;
}

// Bounds of the numeric options: a run of more than a year of frames or seconds is a typo.
constexpr long long kMaxFrames = 1'000'000'000'000LL;
constexpr double kMaxSeconds = 366.0 * 24 * 3600;

std::string NeedValue(int argc, char** argv, int& i) {
  if (i + 1 >= argc) throw UsageError(std::string("option ") + argv[i] + " needs a value");
  return argv[++i];
}

// A whole number from 0 to kMaxFrames for `option`.
int64_t NeedCount(int argc, char** argv, int& i) {
  const std::string option = argv[i];
  const std::string v = NeedValue(argc, argv, i);
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || *end || n < 0 || errno == ERANGE || n > kMaxFrames)
    throw UsageError(option + " needs a whole number from 0 to " + std::to_string(kMaxFrames) + ", got '" + v + "'");
  return n;
}

// Restores the default signal dispositions and forgets the engine (the signals' end).
void RestoreSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  g_engine = nullptr;
}

void InstallSignals(Engine& engine) {
  g_engine = &engine;
  g_signals = 0;
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}
}  // namespace

std::filesystem::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "lumora-shell";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "lumora-shell";
  return std::filesystem::current_path() / "lumora-data";
}

bool ParseCommonOption(int argc, char** argv, int& i, CommonOptions& o, bool allowFast) {
  std::string arg = argv[i];
  if (arg == "--app") {
    o.app = NeedValue(argc, argv, i);
  } else if (arg == "--data") {
    o.data = NeedValue(argc, argv, i);
  } else if (arg == "--log-level") {
    std::string v = NeedValue(argc, argv, i);
    if (!ParseLevel(v)) throw UsageError("unknown log level '" + v + "' (All, Trace, Debug, Info, Warning, Error)");
    o.logLevel = v;
  } else if (arg == "--log-format") {
    std::string v = NeedValue(argc, argv, i);
    if (v != "compact" && v != "full") throw UsageError("--log-format is compact or full, got '" + v + "'");
    o.logFormat = v;
  } else if (arg == "--frames") {
    o.frames = NeedCount(argc, argv, i);
  } else if (arg == "--seconds") {
    std::string v = NeedValue(argc, argv, i);
    char* end = nullptr;
    errno = 0;
    double s = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !(s >= 0) || errno == ERANGE || s > kMaxSeconds)
      throw UsageError("--seconds needs a number from 0 to " + std::to_string(static_cast<long long>(kMaxSeconds)) +
                       ", got '" + v + "'");
    o.seconds = s;
  } else if (arg == "--set") {
    std::string v = NeedValue(argc, argv, i);
    auto eq = v.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError("--set needs key=value, got '" + v + "'");
    o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
  } else if (arg == "--audio-out") {
    o.audioOut = NeedValue(argc, argv, i);
  } else if (arg == "--touch-replay") {
    o.touchReplay = NeedValue(argc, argv, i);
  } else if (arg == "--virtual-time") {
    o.virtualTime = true;
  } else if (arg == "--screenshot") {
    o.ui.screenshot = NeedValue(argc, argv, i);
  } else if (arg == "--screenshot-frame") {
    o.ui.screenshotFrame = NeedCount(argc, argv, i);
  } else if (arg == "--answer") {
    o.ui.answer = NeedValue(argc, argv, i);
    if (o.ui.answer.empty()) throw UsageError("--answer needs a button title");
  } else if (arg == "--view") {
    o.ui.view = UiOutputOptions::View::On;
  } else if (arg == "--no-view") {
    o.ui.view = UiOutputOptions::View::Off;
  } else if (arg == "--fast" && allowFast) {
    o.fast = true;
  } else {
    return false;
  }
  return true;
}

ShellSession::ShellSession(const CommonOptions& options) : options_(options) {
  PrepareAreas();
  LoadSettings();
  if (options_.logLevel) Log::SetLogLevel(*ParseLevel(*options_.logLevel));
  Log::SetConsole(options_.logFormat == "compact" ? Log::ConsoleForm::Compact : Log::ConsoleForm::Full);
  GateConfig::AttachToLog();  // production stages write errors only

  // Preferences first: the engine's frames save them, and the scene's last callbacks may.
  services_.Add("preferences", [this] { Preferences::Open(options_.data / "preferences.db"); },
                [] { Preferences::Close(); });
  // Started with the first request; stopped after everything that sends requests.
  services_.Add("transfer service", nullptr, [] { WebRequest::StopTransfers(); });
  services_.Add("engine", [this] { StartEngine(); }, [this] { engine_.reset(); });
  services_.Add("host messages", [this] { messages_ = std::make_unique<ObjectMessages::Pump>(*engine_); },
                [this] { messages_.reset(); });
  if (!options_.touchReplay.empty()) {
    services_.Add("touch replay",
                  [this] {
                    try {
                      replay_ = TouchReplay::Play(TouchReplay::Load(options_.touchReplay));
                    } catch (const TouchReplayError& e) {
                      throw UsageError(e.what());
                    }
                  },
                  [this] { replay_.reset(); });
  }
  services_.Add("mixer",
                [this] {
                  try {
                    mixer_ = std::make_unique<AudioMixer>(*engine_, options_.audioOut);
                  } catch (const std::runtime_error& e) {
                    throw UsageError(e.what());
                  }
                },
                [this] { mixer_.reset(); });
  services_.Add("ui object factory", nullptr, [] { UiFactory::Clear(); });
  services_.Add("ui packages", nullptr, [] { UiPackage::RemoveAllPackages(); });
  services_.Add("ui stage", [this] { UiRoot::Instance().AttachTo(*engine_); },
                [] {
                  UiRoot::DetachEngine();
                  UiRoot::DisposeInstance();
                });
  // The web views' browser, started by the first web view, ends with the shell.
  services_.Add("web view browser", nullptr, [] { Browser::Shutdown(); });
  services_.Add("signals", [this] { InstallSignals(*engine_); }, [] { RestoreSignals(); });
}

ShellSession::~ShellSession() {
  // The scene's last callbacks may use any service: it goes while they are all up. The
  // service owner (the last member) then ends them, newest first.
  if (engine_) engine_->DestroyScene();
}

void ShellSession::PrepareAreas() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!options_.app.empty()) {
    if (!fs::exists(options_.app, ec)) throw UsageError("app area '" + options_.app.string() + "' does not exist");
    if (!fs::is_directory(options_.app, ec) && !fs::is_regular_file(options_.app, ec))
      throw UsageError("app area '" + options_.app.string() + "' is neither a directory nor a package file");
    options_.app = fs::absolute(options_.app, ec);
  }
  if (options_.data.empty()) options_.data = DefaultDataDir();
  fs::create_directories(options_.data, ec);
  if (!fs::is_directory(options_.data, ec))
    throw UsageError("data directory '" + options_.data.string() + "' cannot be created");
  options_.data = fs::absolute(options_.data, ec);
  // The document area must be writable: probe it once.
  const fs::path probe = options_.data / ".write-probe";
  FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) throw UsageError("data directory '" + options_.data.string() + "' is not writable");
  std::fclose(f);
  fs::remove(probe, ec);
  // The areas are known from here on (the gate configuration, the package's settings).
  Application::SetPaths(options_.app, options_.data);
}

// In-app settings (a directory's file, or the package's entry), then the document area's
// file, then --set.
void ShellSession::LoadSettings() {
  namespace fs = std::filesystem;
  Settings::Clear();
  if (!options_.app.empty() && fs::is_directory(options_.app)) {
    Settings::LoadFile(options_.app / "shell.settings");
  } else if (!options_.app.empty()) {
    std::optional<std::string> text;
    try {
      text = AndroidHelper::getAssetString("shell.settings", Settings::kMaxFileBytes);
    } catch (const AssetHelperError& e) {
      throw UsageError("in-app package '" + options_.app.string() + "' cannot be read: " + e.what());
    }
    std::map<std::string, std::string, std::less<>> values;
    if (text) Settings::Parse(*text, values);
    for (auto& [k, v] : values) Settings::Set(k, v);
  }
  Settings::LoadFile(options_.data / "shell.settings");
  for (auto& [k, v] : options_.settings) Settings::Set(k, v);
}

EngineConfig ShellSession::MakeEngineConfig() const {
  EngineConfig config;
  config.appArea = options_.app;
  config.dataDir = options_.data;
  config.screenWidth = Settings::GetInt("screen.width", config.screenWidth);
  config.screenHeight = Settings::GetInt("screen.height", config.screenHeight);
  config.safeArea = {static_cast<float>(Settings::GetDouble("screen.safe_x", 0)),
                     static_cast<float>(Settings::GetDouble("screen.safe_y", 0)),
                     static_cast<float>(Settings::GetDouble("screen.safe_width", config.screenWidth)),
                     static_cast<float>(Settings::GetDouble("screen.safe_height", config.screenHeight))};
  config.targetFrameRate = Settings::GetInt("engine.target_frame_rate", 35);
  config.debugBuild = Settings::GetBool("engine.debug_build", true);
  return config;
}

void ShellSession::StartEngine() {
  engine_ = std::make_unique<Engine>(MakeEngineConfig(), options_.virtualTime ? &virtualClock_ : nullptr);
  if (options_.virtualTime) {
    // Each frame moves the clock on by one frame time, paced or not.
    engine_->AddFrameHook(Engine::HookPhase::PostUpdate, [this] {
      int fps = engine_->targetFrameRate();
      virtualClock_.Advance(1.0 / (fps > 0 ? fps : 35));
    });
  }
}

int ShellSession::Run() {
  Engine::RunLimits limits;
  limits.maxFrames = options_.frames;
  limits.maxSeconds = options_.seconds;
  limits.paced = !options_.fast;
  if (!options_.ui.screenshot.empty() && options_.ui.screenshotFrame < 0 && options_.ui.screenshot.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.ui.screenshot.parent_path(), ec);
  }
  UiOutputs outputs(*engine_, options_.ui);
  int code = engine_->Run(limits);
  if (!outputs.Finish() && code == 0) code = 1;
  return code;
}

}  // namespace shell::app
