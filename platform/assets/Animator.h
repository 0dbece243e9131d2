#pragma once
// Plays the states of an animator controller. The controller's states form the base layer
// (layer 0), the only layer a controller has. Playing a state makes it the layer's current
// state from a normalised time (0 = its start, 1 = its end); each frame the time moves on by
// frame time x the animator's speed x the state's speed / the clip length, where the clip is
// one given to AddClip under the state's motion name (without one the time stays put).
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AnimationClip.h"
#include "platform/assets/AnimatorController.h"
#include "platform/scene/Component.h"

namespace shell {

class Animator : public Component {
 public:
  AnimatorController* controller() const { return controller_.Get(); }
  // Sets the controller and enters its default state (no state without one).
  void SetController(AnimatorController* controller);
  // Makes a clip known under its name, so states whose motion names it advance.
  void AddClip(AnimationClip* clip);
  float speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }

  int layerCount() const { return controller() ? 1 : 0; }
  bool HasState(int layer, std::string_view stateName) const;
  // Makes the named state current on that layer from normalizedTime; false (nothing
  // changes) when the layer has no such state.
  bool Play(std::string_view stateName, int layer = 0, float normalizedTime = 0);
  // The current state of the layer ("" for none or another layer) and its normalised time.
  std::string currentStateName(int layer = 0) const;
  float normalizedTime(int layer = 0) const;

  void Update() override;
  std::unique_ptr<Component> CloneComponent() const override;

 private:
  const AnimatorController::State* Find(int layer, std::string_view name) const;
  Ref<AnimatorController> controller_;
  std::vector<Ref<AnimationClip>> clips_;
  int current_ = -1;  // state index in the controller
  float time_ = 0;    // normalised
  float speed_ = 1;
};

}  // namespace shell
