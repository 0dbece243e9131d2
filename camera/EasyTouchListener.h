#pragma once
// Republishes the gesture recogniser's gestures as flat events with plain numbers for the
// game scripts, and offers switches on the recogniser and on virtual cameras. Lives on its
// own persistent scene object, created on first access. Main thread only.
#include <array>
#include <vector>

#include "platform/base/Event.h"
#include "platform/physics/Physics.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Component.h"
#include "platform/touch/GestureRecognizer.h"

namespace shell {

class EasyTouchListener : public Component {
 public:
  // The listener; the first access creates the "EasyTouchListener" object with the listener
  // and a recogniser, keeps it across scene loads and applies the creation settings.
  static EasyTouchListener* Instance();
  // Re-applies the creation settings and makes a new one-slot hit buffer.
  static void InitEasyTouch();
  // Destroys the listener's object when there is one; the next Instance makes a new one.
  static void Destroy();

  // Registers the handlers with the recogniser (done when the listener is created).
  void InitDelegate();
  GestureRecognizer* GetEasyTouch() const;
  void SetThisEnable(bool isEnable);
  void AddCamera(Camera* c, bool isGUi);
  void RemoveTouchCamera(Camera* c);
  void SetIsAutoSelete(bool isAuto);
  void Set3DPickAbleLayers(int layer);
  // -1 switches 2D picking off (the stored mask stays); any other value switches it on.
  void Set2DPickAbleLayers(int layer);
  void SetLongTapTime(float time);
  void Set2FingersGestureSwitch(bool isOpen);
  void SetPinchSwitch(bool isOpen);
  void SetTwistSwitch(bool isOpen);
  void Set2FingersSwipeSwitch(bool isOpen);
  // Ray cast into the one-slot buffer: with several colliders on the ray the one reported
  // is the one the query put into the slot first.
  bool Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance, int layerMask);
  bool Raycast(const Ray& ray, RaycastHit& hitInfo);
  void SetFollowOffset(VirtualCamera* vCamera, Vector3 offset);
  void SetVCameraOrtSize(VirtualCamera* camera, float ortSize);
  float GetVCameraOrtSize(VirtualCamera* camera) const;
  void SetBrainTime(CameraBrain* cb, float time);

  Event<float, float> OnTouchStartEvent, OnTouchDownEvent, OnTouchUpEvent, OnSimpleTapEvent;
  Event<float, float> OnLongTapStartEvent;
  Event<float, float, float> OnLongTapEvent;
  Event<> OnLongTapEndEvent;
  Event<float, float> OnDragStartEvent, OnDragEvent, OnDragEndEvent;
  Event<float, float> OnPinchInEvent, OnPinchOutEvent;
  Event<> OnPinchEndEvent, OnTouchStart2FingersEvent, OnTouchEnd2FingersEvent;
  Event<float, float> OnSwipeStartEvent, OnSwipeEvent, OnSwipeEndEvent;
  Event<> OnSwipe2FingersStartEvent, OnSwipe2FingersEvent, OnSwipe2FingersEndEvent;
  Event<> OnCancelEvent, OnCancel2FingersEvent, OnClickUIEvent, OnUIElementTouchUp;
  Event<float> OnLateUpdate;
  Event<const Gesture&> OnAllEvent;  // never raised here
  Event<float, float> OnPinchEvent;   // never raised here

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Dispatch(const Gesture& g);
  Ref<GestureRecognizer> recognizer_;
  std::vector<std::pair<GestureType, int>> registrations_;
};

}  // namespace shell
