#include "platform/scene/Time.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Time) {
  lua::Class<Time>("Time", "The engine clock, in seconds")
      .StaticProperty("deltaTime", &Time::deltaTime, "Scaled time of the last frame")
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .StaticProperty("time", &Time::time, "Scaled time since start")
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime)
      .StaticProperty("frameCount", &Time::frameCount)
      .StaticProperty("timeScale", &Time::timeScale, &Time::SetTimeScale, "0 stops scaled time");

  lua::Class<Screen>("Screen", "The screen of the device, in pixels")
      .StaticProperty("width", &Screen::width)
      .StaticProperty("height", &Screen::height)
      .StaticProperty("safeArea", &Screen::safeArea, "The area not covered by notches and rounded corners")
      .StaticProperty("sleepTimeout", &Screen::sleepTimeout, &Screen::SetSleepTimeout, "-1: never sleep")
      .Static("SetResolution", &Screen::SetResolution, "(width, height)");
}

}  // namespace shell
