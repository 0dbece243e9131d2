#pragma once
// The game root: the component the launcher adds when the game starts. When it is created
// it answers the engine's sprite-atlas requests, loads the bundle manifest, starts the Lua
// environment, registers the game's fonts and requires the entry module "Init". It hosts the
// game's long-running tasks until the launcher's restart destroys it. Main thread only.
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/Component.h"

namespace shell {

class KSGame : public Component {
 public:
  // The live game root, or null.
  static KSGame* Instance() { return instance_.Get(); }

  KSGame();
  ~KSGame() override;

  // Font resource path -> alias, in registration order.
  std::vector<std::pair<std::string, std::string>> fontDict;

  void Awake() override;

 private:
  static inline Ref<KSGame> instance_;
};

}  // namespace shell
