#include "game/FpsWatcher.h"

#include "engine/LuaModule.h"
#include "platform/base/Format.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell {
namespace {

// Bytes the scripts' heap holds (the managed heap of this shell), 0 without scripts.
double ManagedHeapBytes() {
  lua::LuaEnv* env = LuaModule::Instance().luaEnv();
  if (!env || !env->State()) return 0;
  lua_State* L = env->State();
  return double(lua_gc(L, LUA_GCCOUNT, 0)) * 1024.0 + double(lua_gc(L, LUA_GCCOUNTB, 0));
}

}  // namespace

FpsWatcher::FpsWatcher(float sensitivity) : Sensitivity(sensitivity) {
  SceneObject* canvasObject = SceneObject::Create("__FPSCanvas__");
  auto* canvas = canvasObject->AddComponent<shell::Canvas>();
  canvas->renderMode = RenderMode::ScreenSpaceOverlay;
  SceneObject* textObject = SceneObject::Create("FPSText");
  textObject->SetParent(canvasObject, false);
  auto* text = textObject->AddComponent<CanvasText>();
  text->pivot = {0, 1};
  textObject->transform()->SetLocalPosition({0, 0, 0});
  text->anchorMin = text->anchorMax = {0, 1};
  text->sizeDelta = {300, 100};
  text->SetFont("Arial.ttf");
  Canvas = canvas;
  CacheText = text;
}

void FpsWatcher::OnUIUpdate() {
  if (Time::frameCount() % 30 != 0 && !_cacheMemoryStr.empty() && !_cacheFPSStr.empty()) return;
  _cacheMemoryStr = FormatText("Memory: {0:F3}KB", ManagedHeapBytes() / 1024.0);
  const float dt = Time::unscaledDeltaTime();  // frames per second of real time
  _cacheFPSStr = Watch("FPS: {0:N0}", dt > 0 ? 1.0f / dt : 0.0f);
  if (CanvasText* text = CacheText.Get()) text->text = _cacheFPSStr + "\n" + _cacheMemoryStr;
}

std::string FpsWatcher::Watch(std::string_view format, float value) {
  Value = Value * Sensitivity + (1 - Sensitivity) * value;
  return FormatText(format, double(Value));
}

}  // namespace shell
