// `lumora-shell run`: starts the engine on the given areas and runs the frame loop. With an
// in-app area that holds content the launcher starts in the first scene: update check, hot
// update, then the game.
#include <string>

#include "app/Commands.h"
#include "app/LauncherScene.h"
#include "app/ShellSession.h"
#include "engine/Log.h"
#include "game/KSGame.h"
#include "platform/base/ScriptErrors.h"
#include "platform/scene/Application.h"
#include "platform/scene/SceneObject.h"
#include "resources/KResourceModule.h"

namespace shell::app {
namespace {
// The exit status of a run in which scripts raised errors that nothing caught.
constexpr int kScriptErrorStatus = 3;
}  // namespace

int RunCommand(int argc, char** argv) {
  CommonOptions options;
  bool stopOnScriptError = false;
  int quitInGame = -1;  // frames to run once the game root exists (-1: keep running)
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--quit-in-game") {
      if (i + 1 >= argc) throw UsageError("--quit-in-game needs a number of frames");
      char* end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 0) throw UsageError(std::string("--quit-in-game needs a non-negative whole number, got '") + argv[i] + "'");
      quitInGame = static_cast<int>(n);
      continue;
    }
    if (std::string(argv[i]) == "--stop-on-script-error") {
      stopOnScriptError = true;
      continue;
    }
    if (!ParseCommonOption(argc, argv, i, options, /*allowFast=*/true))
      throw UsageError(std::string("unknown option '") + argv[i] + "' for run");
  }
  ShellSession session(options);
  // Scripts' errors are logged and the game goes on, as a player's client does; the run's
  // status says there were any, and --stop-on-script-error ends it at the first.
  ScriptErrors::Reset();
  if (stopOnScriptError)
    ScriptErrors::SetListener([&session](const std::string&) { session.engine().RequestQuit(kScriptErrorStatus); });
  Log::SetIsLogFile(true);  // the log file of the document area, whether or not the view runs
  Log::Info("lumora-shell {0} started: app area '{1}', document area '{2}', {3} fps",
            Application::version(), Application::streamingAssetsPath().string(),
            Application::persistentDataPath().string(), session.engine().targetFrameRate());
  int hook = 0;
  if (!options.app.empty() && KResourceModule::IsStreamingAssetsExists("version.txt")) {
    // The first scene as the package defines it: the SDK bootstrap, the network facade
    // (its JSON posts carry the funnel reports) and the launcher.
    SceneObject* root = StartLauncherScene();
    if (quitInGame >= 0) {
      auto inGameFrames = std::make_shared<int>(-1);
      hook = session.engine().AddFrameHook(Engine::HookPhase::PostUpdate, [root = Ref<SceneObject>(root), inGameFrames,
                                                                           quitInGame, &session] {
        SceneObject* r = root.Get();
        if (*inGameFrames < 0 && r && r->GetComponent<KSGame>()) *inGameFrames = 0;
        if (*inGameFrames >= 0 && (*inGameFrames)++ >= quitInGame) session.engine().RequestQuit(0);
      });
    }
  } else {
    Log::Info("no in-app content (no version.txt in the app area): running an empty scene, no launcher");
  }
  int code = session.Run();
  ScriptErrors::SetListener(nullptr);
  if (hook) session.engine().RemoveFrameHook(hook);
  if (const int errors = ScriptErrors::Count(); errors > 0) {
    Log::Error("lumora-shell: {0} uncaught script error{1} in this run", errors, errors == 1 ? "" : "s");
    if (code == 0) code = kScriptErrorStatus;
  }
  Log::Info("lumora-shell stopped after {0} frames (exit status {1})", session.engine().frameCount(), code);
  return code;
}

}  // namespace shell::app
