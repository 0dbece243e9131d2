#include "game/AppEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/Log.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "platform/scene/SceneObject.h"

namespace shell {
namespace {

void LogAssert(const std::string& message) {
  EngineLog::Write(LogType::Error, "Assert Failed! " + message);  // the engine log adds the stack
}

[[noreturn]] void AssertFailed(const std::string& message) {
  LogAssert(message);
  throw AssertError();
}

// Eight letters or digits, a dot and three more.
std::string RandomFileName() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string name;
  for (int i = 0; i < 12; ++i) name += i == 8 ? '.' : kChars[rd() % (sizeof(kChars) - 1)];
  return name;
}

}  // namespace

AppEngine* AppEngine::New(SceneObject* gameObjectToAttach, IAppEntry* entry, std::vector<IModuleInitable*>* modules) {
  if (!gameObjectToAttach) AssertFailed("AppEngine.New needs a scene object");
  if (!modules) AssertFailed("AppEngine.New needs a module list");
  AppEngine* host = gameObjectToAttach->AddComponent<AppEngine>();
  host->_isNewByStatic = true;
  host->GameModules = *modules;
  host->AppEntry = entry;
  return host;
}

bool AppEngine::ProbeWriteAccess() {
  const std::filesystem::path file = Application::persistentDataPath() / RandomFileName();
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, "1", 1) == 1;
  const bool closed = ::close(fd) == 0;
  std::error_code ec;
  const bool deleted = std::filesystem::remove(file, ec) && !ec;
  return written && closed && deleted;
}

AppEngine::~AppEngine() {
  if (EngineInstance == this) EngineInstance = nullptr;
}

void AppEngine::Awake() {
  IsDebugBuild = Application::isDebugBuild();
  ShowFps = IsDebugBuild;
  if (EngineInstance) Log::Error("Duplicated Instance Engine!!!");
  EngineInstance = this;
  IsRootUser = ProbeWriteAccess();
  StartTask(StartUp());
}

// Inside the frame loop the failed assertion is logged only: an error leaving an engine
// callback would end the loop.
void AppEngine::Start() {
  if (!_isNewByStatic) LogAssert("AppEngine must be made with AppEngine.New");
}

void AppEngine::Update() {
  if (!ShowFps) return;
  if (!RenderWatcher) RenderWatcher = std::make_unique<FpsWatcher>(0.95f);
  RenderWatcher->OnUIUpdate();
}

Task AppEngine::StartUp() {
  co_await WaitFrame();
  if (AppEntry) co_await AppEntry->OnBeforeInit();
  co_await RunModules();
  if (AppEntry) co_await AppEntry->OnGameStart();
  IsInited = true;
}

Task AppEngine::RunModules() {
  for (IModuleInitable* module : GameModules) co_await module->Init();
}

}  // namespace shell
