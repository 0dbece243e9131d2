#pragma once
// A physics body on a scene object: mass, velocity and whether gravity and forces move it.
// Each physics step a body that is not kinematic gains gravity (when it uses it) and moves
// its transform by its velocity; bodies do not collide. Main thread only.
#include <memory>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace shell {

class Rigidbody : public Component {
 public:
  static constexpr Vector3 kGravity{0, -9.81f, 0};

  float mass() const { return mass_; }
  void SetMass(float mass) { mass_ = mass; }
  Vector3 velocity() const { return velocity_; }
  void SetVelocity(Vector3 v) { velocity_ = v; }
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool use) { useGravity_ = use; }
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool kinematic) { isKinematic_ = kinematic; }

  void FixedUpdate() override;
  std::unique_ptr<Component> CloneComponent() const override;

 private:
  float mass_ = 1;
  Vector3 velocity_;
  bool useGravity_ = true;
  bool isKinematic_ = false;
};

}  // namespace shell
