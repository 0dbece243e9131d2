#include "platform/scene/Input.h"

#include "platform/scene/Engine.h"

namespace shell {
namespace {
int64_t g_downFrame[static_cast<int>(KeyCode::Count)] = {};  // frame in which the key reads as down

int64_t Frame() {
  Engine* e = Engine::Current();
  return e ? e->frameCount() : 0;
}
}  // namespace

bool Input::GetKeyDown(KeyCode key) {
  const int k = static_cast<int>(key);
  return k < static_cast<int>(KeyCode::Count) && g_downFrame[k] != 0 && g_downFrame[k] == Frame();
}

void Input::PressKey(KeyCode key) {
  const int k = static_cast<int>(key);
  if (k < static_cast<int>(KeyCode::Count)) g_downFrame[k] = Frame() + 1;
}

}  // namespace shell
