#pragma once
// A clip player of the simple kind: clips held by name, each with a playback state (speed,
// time), one of them the default clip. Playing a clip rewinds it; each frame a playing clip's
// time moves on by frame time x its speed, and a clip that does not loop stops at its end.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AnimationClip.h"
#include "platform/scene/Component.h"

namespace shell {

class Animation : public Component {
 public:
  struct State {
    std::string name;
    Ref<AnimationClip> clip;
    float speed = 1;
    float time = 0;  // seconds
    bool playing = false;
  };

  // The default clip; setting one also makes it known under its name.
  AnimationClip* clip() const { return clip_.Get(); }
  void SetClip(AnimationClip* clip);
  // Makes a clip known under `name` (its own name when empty), replacing one of that name.
  void AddClip(AnimationClip* clip, std::string name = {});
  size_t clipCount() const { return states_.size(); }
  // The state of the named clip, or null.
  State* GetState(std::string_view name);
  // Plays the default clip / the named clip from its start; false when there is none.
  bool Play();
  bool Play(std::string_view name);
  void Stop();
  bool isPlaying() const;

  void Update() override;
  std::unique_ptr<Component> CloneComponent() const override;

 private:
  Ref<AnimationClip> clip_;
  std::vector<State> states_;
};

}  // namespace shell
