#include "game/KSGame.h"

namespace shell {

void KSGame::Awake() {}
void KSGame::Start() {}

}  // namespace shell
