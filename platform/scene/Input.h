#pragma once
// Key presses of the current engine, as the host reports them. A key reported between two
// frames reads as down during the whole next frame. Main thread only.
#include <cstdint>

namespace shell {

enum class KeyCode : uint8_t { Escape = 0, Return, Space, Count };

class Input {
 public:
  // True during the frame after the host reported the key going down.
  static bool GetKeyDown(KeyCode key);
  // The host's report of a key going down (the back key on phones is Escape).
  static void PressKey(KeyCode key);
};

}  // namespace shell
