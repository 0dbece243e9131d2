#pragma once
// What every lumora-shell command shares: the common options, settings, the file areas,
// preferences, the engine and clean shutdown on SIGINT/SIGTERM (the web views' browser
// included).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UiOutputs.h"
#include "platform/audio/AudioMixer.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Clock.h"
#include "platform/scene/ObjectMessages.h"
#include "platform/scene/Services.h"
#include "platform/touch/TouchReplay.h"

namespace shell::app {

// Raised for a bad command line; main prints "lumora-shell: <message>" and exits with 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommonOptions {
  std::filesystem::path app;             // in-app area (directory or package file); empty: none
  std::filesystem::path data;            // document area
  std::optional<std::string> logLevel;
  std::string logFormat;                 // console form: "compact" or "full" ("": the command's default)
  int64_t frames = -1;
  double seconds = -1;
  bool fast = false;
  bool virtualTime = false;              // frames advance the clock by exactly 1/frame rate
  std::filesystem::path touchReplay;     // finger events played from the first frame
  std::vector<std::pair<std::string, std::string>> settings;  // --set key=value
  std::filesystem::path audioOut;        // --audio-out: WAV file of everything mixed; empty: none
  UiOutputOptions ui;                    // --screenshot, --screenshot-frame, --answer, --view
};

// Parses one common option at argv[i] (advancing i past its value). Returns false when
// argv[i] is not a common option. Throws UsageError for a bad value.
bool ParseCommonOption(int argc, char** argv, int& i, CommonOptions& options, bool allowFast);

// Default document area: $XDG_DATA_HOME/lumora-shell, else ~/.local/share/lumora-shell.
std::filesystem::path DefaultDataDir();

// The shell for one command. Validates and prepares the areas (throws UsageError when
// unusable), loads settings and sets the log level, then brings the services up through its
// service owner in this order: preferences, transfers, engine, host messages, touch replay,
// mixer, the UI (object factory, packages, stage), the web views' browser and the signal
// handlers. Its end destroys the scene (while every service is up), then the owner ends the
// services newest first: those the command brought up later (Lua environment, download
// managers, notification store) and then the above in reverse, which flushes preferences
// and the log file.
class ShellSession {
 public:
  explicit ShellSession(const CommonOptions& options);
  ~ShellSession();
  Engine& engine() { return *engine_; }
  Services& services() { return services_; }
  // Runs the frame loop with the options' limits; returns the exit code (1 when a
  // requested screenshot could not be written).
  int Run();

 private:
  void PrepareAreas();
  void LoadSettings();
  EngineConfig MakeEngineConfig() const;
  void StartEngine();

  CommonOptions options_;
  VirtualClock virtualClock_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<TouchReplay::Playback> replay_;
  std::unique_ptr<ObjectMessages::Pump> messages_;  // host messages (Java side) each frame
  std::unique_ptr<AudioMixer> mixer_;              // mixes (or only times) the engine's audio
  // Last: destroyed first, while the members its services reset are still there.
  Services services_;
};

}  // namespace shell::app
