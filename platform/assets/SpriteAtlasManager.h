#pragma once
// Where the engine turns when a sprite refers to an atlas that is not loaded: the game
// installs one handler that answers the request (possibly with null). Main thread only.
#include <functional>
#include <string>

namespace shell {

class SpriteAtlas;

class SpriteAtlasManager {
 public:
  using Answer = std::function<void(SpriteAtlas* atlas)>;
  using Handler = std::function<void(const std::string& atlasName, const Answer& answer)>;

  // Replaces the handler (null removes it).
  static void SetAtlasRequested(Handler handler);
  static bool HasHandler();
  // Asks the handler for an atlas; without a handler the answer is null at once.
  static void RequestAtlas(const std::string& atlasName, const Answer& answer);
};

}  // namespace shell
