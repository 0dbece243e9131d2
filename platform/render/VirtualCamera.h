#pragma once
// Virtual cameras: scene objects that describe a view (placement and lens) without
// drawing. A camera brain on a real camera shows the live virtual camera of the highest
// priority (a virtual camera is live while its object is active and it is enabled; among
// equal priorities the one enabled last wins) and blends to a newly chosen one over its
// default blend time. A virtual camera that is not live is a standby camera.
// Main thread only.
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Transform.h"

namespace shell {

class Camera;

// The lens a virtual camera gives the real camera.
struct LensSettings {
  float orthographicSize = 5;
  float fieldOfView = 60;
};

class VirtualCamera : public Component {
 public:
  int priority() const { return priority_; }
  void SetPriority(int p) { priority_ = p; }
  LensSettings& lens() { return lens_; }
  const LensSettings& lens() const { return lens_; }
  // Position following: while a target is set, the camera sits at target + follow offset.
  Transform* follow() const { return follow_.Get(); }
  void SetFollow(Transform* target) { follow_ = target; }
  Vector3 followOffset() const { return followOffset_; }
  void SetFollowOffset(Vector3 offset) { followOffset_ = offset; }

  bool IsLive() const { return isActiveAndEnabled(); }
  // Applies position following to the object and returns its world placement.
  Vector3 UpdatedPosition();

  // Live virtual cameras in the order they were enabled.
  static std::vector<VirtualCamera*> LiveCameras();
  uint64_t activationSequence() const { return activation_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  int priority_ = 10;
  LensSettings lens_;
  Ref<Transform> follow_;
  Vector3 followOffset_;
  uint64_t activation_ = 0;
};

class CameraBrain : public Component {
 public:
  // Seconds a change of virtual camera takes; 0 cuts at once.
  float defaultBlendTime() const { return defaultBlendTime_; }
  void SetDefaultBlendTime(float t) { defaultBlendTime_ = t; }

  VirtualCamera* ActiveVirtualCamera() const { return active_.Get(); }
  bool IsBlending() const { return blending_; }
  // Progress of the running blend, 0..1 (1 when not blending).
  float BlendProgress() const;
  // The real camera this brain drives (on the same object).
  Camera* OutputCamera() const;

  // Picks the camera to show and moves the real camera; runs every late frame step.
  void LateUpdate() override;
  // The same step, for callers that need it at once (e.g. right after a cut).
  void ManualUpdate(float deltaTime);

 private:
  struct State {
    Vector3 position;
    Quaternion rotation;
    LensSettings lens;
  };
  State StateOf(VirtualCamera& v);
  void Apply(const State& s);

  float defaultBlendTime_ = 2;
  Ref<VirtualCamera> active_;
  bool blending_ = false;
  float blendElapsed_ = 0;
  float blendDuration_ = 0;
  State from_;
};

}  // namespace shell
