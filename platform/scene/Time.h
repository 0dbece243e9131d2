#pragma once
// Static views of the current engine: its clock (Time) and its screen (Screen).
// Main thread only.
#include <cstdint>

#include "platform/base/Math.h"

namespace shell {

class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float time();
  static float unscaledTime();
  static float realtimeSinceStartup();
  static float fixedDeltaTime();
  static int frameCount();
  static float timeScale();
  static void SetTimeScale(float scale);
};

class Screen {
 public:
  static int width();
  static int height();
  static Rect safeArea();
  static void SetResolution(int width, int height);
  // Keep-awake setting (-1: never sleep). Stored only; a headless host has no screen dimming.
  static int sleepTimeout();
  static void SetSleepTimeout(int value);
};

}  // namespace shell
