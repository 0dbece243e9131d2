#include "platform/assets/SpriteAtlasManager.h"

namespace shell {
namespace {
SpriteAtlasManager::Handler& Current() {
  static SpriteAtlasManager::Handler handler;
  return handler;
}
}  // namespace

void SpriteAtlasManager::SetAtlasRequested(Handler handler) { Current() = std::move(handler); }
bool SpriteAtlasManager::HasHandler() { return static_cast<bool>(Current()); }

void SpriteAtlasManager::RequestAtlas(const std::string& atlasName, const Answer& answer) {
  if (!Current()) {
    answer(nullptr);
    return;
  }
  Handler handler = Current();  // the handler may replace itself
  handler(atlasName, answer);
}

}  // namespace shell
