#pragma once
// The game root: the component the launcher adds when the game starts. It brings up the
// bundle manifest, the Lua environment, the fonts and the game's scripts.
#include "platform/scene/Component.h"

namespace shell {

class KSGame : public Component {
 public:
  void Awake() override;
  void Start() override;
};

}  // namespace shell
