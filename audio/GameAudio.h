#pragma once
// Brings up the game's audio components for the game root: the clip audio manager and the
// event audio facade, each on a root scene object that survives scene loads. Components
// already alive are kept. Main thread.
namespace shell {

void StartGameAudio();

}  // namespace shell
