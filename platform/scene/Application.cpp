#include "platform/scene/Application.h"

#include <mutex>

#include "platform/scene/Engine.h"

namespace shell {
namespace {
struct AppState {
  std::filesystem::path appArea;
  std::filesystem::path dataDir;
  std::string version = "0.0.0";
};
AppState& State() {
  static AppState state;
  return state;
}
}  // namespace

const std::filesystem::path& Application::persistentDataPath() { return State().dataDir; }
const std::filesystem::path& Application::streamingAssetsPath() { return State().appArea; }

void Application::SetPaths(std::filesystem::path appArea, std::filesystem::path dataDir) {
  State().appArea = std::move(appArea);
  State().dataDir = std::move(dataDir);
}

void Application::Quit(int exitCode) {
  if (Engine* e = Engine::Current()) e->RequestQuit(exitCode);
}

bool Application::isFocused() {
  Engine* e = Engine::Current();
  return e ? e->IsFocused() : true;
}

bool Application::isDebugBuild() {
  Engine* e = Engine::Current();
  return e ? e->config().debugBuild : true;
}

std::string Application::version() { return State().version; }
void Application::SetVersion(std::string version) { State().version = std::move(version); }

}  // namespace shell
