#include "platform/scene/Time.h"

#include "platform/scene/Engine.h"

namespace shell {
namespace {
Engine& E() {
  Engine* e = Engine::Current();
  if (!e) throw std::logic_error("no engine is running");
  return *e;
}
int g_sleepTimeout = -2;  // the engine's default: follow the system setting
}  // namespace

float Time::deltaTime() { return static_cast<float>(E().deltaTime()); }
float Time::unscaledDeltaTime() { return static_cast<float>(E().unscaledDeltaTime()); }
float Time::time() { return static_cast<float>(E().time()); }
float Time::unscaledTime() { return static_cast<float>(E().unscaledTime()); }
float Time::realtimeSinceStartup() { return static_cast<float>(E().realtimeSinceStartup()); }
float Time::fixedDeltaTime() { return static_cast<float>(E().fixedDeltaTime()); }
int Time::frameCount() { return static_cast<int>(E().frameCount()); }
float Time::timeScale() { return static_cast<float>(E().timeScale()); }
void Time::SetTimeScale(float scale) { E().SetTimeScale(scale); }

int Screen::width() { return E().config().screenWidth; }
int Screen::height() { return E().config().screenHeight; }
Rect Screen::safeArea() { return E().config().safeArea; }
void Screen::SetResolution(int width, int height) {
  E().mutableConfig().screenWidth = width;
  E().mutableConfig().screenHeight = height;
}
int Screen::sleepTimeout() { return g_sleepTimeout; }
void Screen::SetSleepTimeout(int value) { g_sleepTimeout = value; }

}  // namespace shell
