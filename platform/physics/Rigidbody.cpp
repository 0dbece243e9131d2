#include "platform/physics/Rigidbody.h"

#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell {

void Rigidbody::FixedUpdate() {
  if (isKinematic_) return;
  float dt = Time::fixedDeltaTime();
  if (useGravity_) velocity_ = velocity_ + kGravity * dt;
  transform()->SetPosition(transform()->position() + velocity_ * dt);
}

std::unique_ptr<Component> Rigidbody::CloneComponent() const {
  auto c = std::make_unique<Rigidbody>();
  c->mass_ = mass_;
  c->velocity_ = velocity_;
  c->useGravity_ = useGravity_;
  c->isKinematic_ = isKinematic_;
  return c;
}

}  // namespace shell
