#pragma once
// Clips that animate scene objects: a material value, a position shake, a light, the global
// time scale and a transform tween. Fields naming scene objects are resolved through the
// director's scene references when the graph is built; a missing object makes the clip do
// nothing. Main thread only.
#include <memory>
#include <string>

#include "platform/assets/Material.h"
#include "platform/base/AnimationCurve.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/scene/Transform.h"
#include "platform/timeline/Light.h"
#include "platform/timeline/PlayableDirector.h"
#include "platform/timeline/ShakeTween.h"

namespace shell::GameEngine::Timeline {

class MaterialBehaviour final : public ClipBehaviour {
 public:
  Ref<SkinnedMeshRenderer> targetRender;
  Ref<Material> curMat;
  std::string key;
  float startValue = 0, endValue = 0;
  void OnEntered(const ClipFrame& frame) override;
  void PrepareFrame(const ClipFrame& frame) override;
  void OnDestroy() override { block_.reset(); }

 private:
  std::unique_ptr<MaterialPropertyBlock> block_;
};
class MaterialClip final : public ClipAsset {
 public:
  std::string render, mat;  // scene reference names
  std::string key;
  float startValue = 0, endValue = 0;
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector& director) const override;
};

class ShakeBehaviour final : public ClipBehaviour {
 public:
  static constexpr float kRestHeight = 35;
  Ref<Transform> trans;
  Vector3 strength;
  int vibrato = 10;
  Ease ease = Ease::OutQuad;
  void OnEntered(const ClipFrame& frame) override;
  void OnExited(const ClipFrame& frame) override;
};
class ShakeClip final : public ClipAsset {
 public:
  std::string target;
  Vector3 strength{1, 1, 1};
  int vibrato = 10;
  Ease ease = Ease::OutQuad;
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector& director) const override;
};

class LightControlBehaviour final : public ClipBehaviour {
 public:
  Color color{1, 1, 1, 1};
  float intensity = 1, bounceIntensity = 1, range = 10;
};
class LightControlClip final : public ClipAsset {
 public:
  LightControlBehaviour templateValues;
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector& director) const override;
};
class LightControlMixerBehaviour final : public TrackMixer {
 public:
  Color m_DefaultColor;
  float m_DefaultIntensity = 0, m_DefaultBounceIntensity = 0, m_DefaultRange = 0;
  Ref<Light> m_TrackBinding;
  bool m_FirstFrameHappened = false;
  void ProcessFrame(PlayableDirector& director, Object* binding, const std::vector<MixInput>& inputs) override;
  void OnDestroy(Object* binding) override;
};

class TimeDilationBehaviour final : public ClipBehaviour {
 public:
  float timeScale = 1;
};
class TimeDilationClip final : public ClipAsset {
 public:
  TimeDilationBehaviour templateValues;
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector& director) const override;
};
class TimeDilationMixerBehaviour final : public TrackMixer {
 public:
  float defaultTimeScale = 1;
  void ProcessFrame(PlayableDirector& director, Object* binding, const std::vector<MixInput>& inputs) override;
  void OnPause(PlayableDirector&) override { Restore(); }
  void OnGraphStop(PlayableDirector&) override { Restore(); }
  void OnDestroy(Object*) override { Restore(); }

 private:
  void Restore();
};

}  // namespace shell::GameEngine::Timeline

namespace shell {

class TransformTweenBehaviour final : public ClipBehaviour {
 public:
  enum class TweenType { Linear = 0, Deceleration = 1, Harmonic = 2, Custom = 3 };
  Ref<Transform> startLocation, endLocation;
  Vector3 startPos, endPos, startRot, endRot;
  bool tweenPosition = true, tweenRotation = true;
  TweenType tweenType = TweenType::Linear;
  AnimationCurve customCurve;
  bool isStart = false;
  Vector3 startingPosition;
  Quaternion startingRotation;
  AnimationCurve m_LinearCurve = AnimationCurve::Linear(0, 0, 1, 1);
  AnimationCurve m_DecelerationCurve{{{0, 0, -3.14159265f / 2, 3.14159265f / 2}, {1, 1, 0, 0}}};
  AnimationCurve m_HarmonicCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);

  void OnEntered(const ClipFrame&) override { isStart = true; }
  void PrepareFrame(const ClipFrame& frame) override;
  // The curve of the tween type at `time` (0..1); a custom curve must run (0,0) to (1,1).
  float EvaluateCurrentCurve(float time) const;
};

class TransformTweenClip final : public ClipAsset {
 public:
  std::string startLocation, endLocation;  // scene reference names
  Vector3 startPos, endPos, startRot, endRot;
  TransformTweenBehaviour templateValues;
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector& director) const override;
};

class TransformTweenMixerBehaviour final : public TrackMixer {
 public:
  bool m_FirstFrameHappened = false;
  Vector3 endPos;
  Quaternion endRot;
  void ProcessFrame(PlayableDirector& director, Object* binding, const std::vector<MixInput>& inputs) override;
  void OnDestroy(Object*) override { m_FirstFrameHappened = false; }
};

}  // namespace shell
