// `lumora-shell run`: starts the engine on the given areas and runs the frame loop.
#include <string>

#include "app/Commands.h"
#include "app/ShellSession.h"
#include "engine/Log.h"
#include "platform/scene/Application.h"

namespace shell::app {

int RunCommand(int argc, char** argv) {
  CommonOptions options;
  for (int i = 0; i < argc; ++i) {
    if (!ParseCommonOption(argc, argv, i, options, /*allowFast=*/true))
      throw UsageError(std::string("unknown option '") + argv[i] + "' for run");
  }
  ShellSession session(options);
  Log::Info("lumora-shell {0} started: app area '{1}', document area '{2}', {3} fps",
            Application::version(), Application::streamingAssetsPath().string(),
            Application::persistentDataPath().string(), session.engine().targetFrameRate());
  int code = session.Run();
  Log::Info("lumora-shell stopped after {0} frames (exit status {1})", session.engine().frameCount(), code);
  return code;
}

}  // namespace shell::app
