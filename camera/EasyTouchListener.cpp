#include "camera/EasyTouchListener.h"

#include <array>
#include <memory>

#include "platform/base/CallOut.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace shell {
namespace {
Ref<EasyTouchListener> g_instance;
std::unique_ptr<std::array<RaycastHit, 1>> g_hits = std::make_unique<std::array<RaycastHit, 1>>();

// A subscriber may destroy the listener: the others are then not called.
template <class E, class... A>
void Raise(EasyTouchListener* listener, const E& event, A... args) {
  if (!event.Empty()) (void)RaiseOut(Ref<EasyTouchListener>(listener), "EasyTouchListener subscriber", event, args...);
}

bool Alive(EasyTouchListener* l) { return l && !l->IsDestroying() && !l->sceneObject()->IsDestroying(); }
}  // namespace

EasyTouchListener* EasyTouchListener::Instance() {
  if (EasyTouchListener* l = g_instance.Get(); Alive(l)) return l;
  SceneObject* object = SceneObject::Create("EasyTouchListener");
  SceneObject::DontDestroyOnLoad(object);
  object->AddComponent<GestureRecognizer>();
  g_instance = object->AddComponent<EasyTouchListener>();
  InitEasyTouch();
  return g_instance.Get();
}

void EasyTouchListener::InitEasyTouch() {
  if (EasyTouchListener* l = g_instance.Get())
    if (GestureRecognizer* r = l->GetEasyTouch()) {
      r->enable2FingersSwipe = false;
      r->minPinchLength = 0;
      r->enableTwist = false;
      r->gesturePriority = GesturePriority::Tap;
    }
  g_hits = std::make_unique<std::array<RaycastHit, 1>>();
}

void EasyTouchListener::Destroy() {
  if (EasyTouchListener* l = g_instance.Get(); Alive(l)) SceneObject::Destroy(l->sceneObject());
  g_instance.Reset();
}

void EasyTouchListener::Awake() { InitDelegate(); }

void EasyTouchListener::InitDelegate() {
  EngineLog::Write(LogType::Warning, "EasyTouchListener.InitDelegate");
  GestureRecognizer* r = GetComponent<GestureRecognizer>();
  if (!r) return;
  recognizer_ = r;
  static constexpr GestureType kTypes[] = {
      GestureType::TouchStart, GestureType::TouchDown, GestureType::TouchUp, GestureType::SimpleTap,
      GestureType::DoubleTap, GestureType::LongTapStart, GestureType::LongTap, GestureType::LongTapEnd,
      GestureType::DragStart, GestureType::Drag, GestureType::DragEnd, GestureType::PinchIn, GestureType::PinchOut,
      GestureType::PinchEnd, GestureType::TouchStart2Fingers, GestureType::DragEnd2Fingers, GestureType::SwipeStart,
      GestureType::Swipe, GestureType::SwipeEnd, GestureType::Swipe2FingersStart, GestureType::Swipe2Fingers,
      GestureType::Swipe2FingersEnd, GestureType::Cancel, GestureType::Cancel2Fingers, GestureType::OverUIElement,
      GestureType::UIElementTouchUp};
  Ref<EasyTouchListener> self(this);
  for (GestureType t : kTypes)
    registrations_.emplace_back(t, r->On(t).Add([self](const Gesture& g) {
      if (EasyTouchListener* l = self.Get()) l->Dispatch(g);
    }));
}

void EasyTouchListener::OnDestroy() {
  if (GestureRecognizer* r = recognizer_.Get())
    for (auto& [type, id] : registrations_) r->On(type).Remove(id);
  registrations_.clear();
}

void EasyTouchListener::Dispatch(const Gesture& g) {
  float x = g.position.x, y = g.position.y;
  switch (g.type) {
    case GestureType::TouchStart: Raise(this, OnTouchStartEvent, x, y); break;
    case GestureType::TouchDown: Raise(this, OnTouchDownEvent, x, y); break;
    case GestureType::TouchUp: Raise(this, OnTouchUpEvent, x, y); break;
    case GestureType::SimpleTap:
    case GestureType::DoubleTap: Raise(this, OnSimpleTapEvent, x, y); break;
    case GestureType::LongTapStart: Raise(this, OnLongTapStartEvent, x, y); break;
    case GestureType::LongTap: Raise(this, OnLongTapEvent, x, y, g.deltaTime); break;
    case GestureType::LongTapEnd: Raise(this, OnLongTapEndEvent); break;
    case GestureType::DragStart:
      if (g.touchCount <= 1) Raise(this, OnDragStartEvent, x, y);
      break;
    case GestureType::Drag:
      if (g.touchCount <= 1) Raise(this, OnDragEvent, x, y);
      break;
    case GestureType::DragEnd:
      if (g.touchCount <= 1) Raise(this, OnDragEndEvent, g.deltaPosition.x, g.deltaPosition.y);
      break;
    case GestureType::PinchIn: Raise(this, OnPinchInEvent, g.deltaPinch, g.deltaTime); break;
    case GestureType::PinchOut: Raise(this, OnPinchOutEvent, g.deltaPinch, g.deltaTime); break;
    case GestureType::PinchEnd: Raise(this, OnPinchEndEvent); break;
    case GestureType::TouchStart2Fingers: Raise(this, OnTouchStart2FingersEvent); break;
    case GestureType::DragEnd2Fingers: Raise(this, OnTouchEnd2FingersEvent); break;
    case GestureType::SwipeStart: Raise(this, OnSwipeStartEvent, x, y); break;
    case GestureType::Swipe: Raise(this, OnSwipeEvent, x, y); break;
    case GestureType::SwipeEnd: Raise(this, OnSwipeEndEvent, x, y); break;
    case GestureType::Swipe2FingersStart: Raise(this, OnSwipe2FingersStartEvent); break;
    case GestureType::Swipe2Fingers: Raise(this, OnSwipe2FingersEvent); break;
    case GestureType::Swipe2FingersEnd: Raise(this, OnSwipe2FingersEndEvent); break;
    case GestureType::Cancel: Raise(this, OnCancelEvent); break;
    case GestureType::Cancel2Fingers: Raise(this, OnCancel2FingersEvent); break;
    case GestureType::OverUIElement: Raise(this, OnClickUIEvent); break;
    case GestureType::UIElementTouchUp: Raise(this, OnUIElementTouchUp); break;
    default: break;
  }
}

void EasyTouchListener::LateUpdate() { Raise(this, OnLateUpdate, Time::deltaTime()); }

GestureRecognizer* EasyTouchListener::GetEasyTouch() const { return recognizer_.Get(); }

void EasyTouchListener::SetThisEnable(bool isEnable) {
  if (GestureRecognizer* r = GetEasyTouch()) r->SetEnabled(isEnable);
}
void EasyTouchListener::AddCamera(Camera* c, bool isGUi) {
  if (GestureRecognizer* r = GetEasyTouch()) r->AddCamera(c, isGUi);
}
void EasyTouchListener::RemoveTouchCamera(Camera* c) {
  if (GestureRecognizer* r = GetEasyTouch()) r->RemoveCamera(c);
}
void EasyTouchListener::SetIsAutoSelete(bool isAuto) {
  if (GestureRecognizer* r = GetEasyTouch()) r->autoSelect = isAuto;
}
void EasyTouchListener::Set3DPickAbleLayers(int layer) {
  if (GestureRecognizer* r = GetEasyTouch()) r->pickableLayers3D = layer;
}
void EasyTouchListener::Set2DPickAbleLayers(int layer) {
  GestureRecognizer* r = GetEasyTouch();
  if (!r) return;
  if (layer == -1) {
    r->enable2DPick = false;
  } else {
    r->enable2DPick = true;
    r->pickableLayers2D = layer;
  }
}
void EasyTouchListener::SetLongTapTime(float time) {
  if (GestureRecognizer* r = GetEasyTouch()) r->longTapTime = time;
}
void EasyTouchListener::Set2FingersGestureSwitch(bool isOpen) {
  if (GestureRecognizer* r = GetEasyTouch()) r->enable2Fingers = isOpen;
}
void EasyTouchListener::SetPinchSwitch(bool isOpen) {
  if (GestureRecognizer* r = GetEasyTouch()) r->enablePinch = isOpen;
}
void EasyTouchListener::SetTwistSwitch(bool isOpen) {
  if (GestureRecognizer* r = GetEasyTouch()) r->enableTwist = isOpen;
}
void EasyTouchListener::Set2FingersSwipeSwitch(bool isOpen) {
  if (GestureRecognizer* r = GetEasyTouch()) r->enable2FingersSwipe = isOpen;
}

bool EasyTouchListener::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance, int layerMask) {
  if (Physics::RaycastNonAlloc(ray, *g_hits, maxDistance, layerMask) == 0) return false;
  hitInfo = (*g_hits)[0];
  return true;
}

bool EasyTouchListener::Raycast(const Ray& ray, RaycastHit& hitInfo) {
  return Raycast(ray, hitInfo, Physics::kInfinity, Physics::kDefaultRaycastLayers);
}

void EasyTouchListener::SetFollowOffset(VirtualCamera* vCamera, Vector3 offset) {
  if (!vCamera) throw std::invalid_argument("SetFollowOffset: no virtual camera");
  vCamera->SetFollowOffset(offset);
}
void EasyTouchListener::SetVCameraOrtSize(VirtualCamera* camera, float ortSize) {
  if (!camera) throw std::invalid_argument("SetVCameraOrtSize: no virtual camera");
  camera->lens().orthographicSize = ortSize;
}
float EasyTouchListener::GetVCameraOrtSize(VirtualCamera* camera) const {
  if (!camera) throw std::invalid_argument("GetVCameraOrtSize: no virtual camera");
  return camera->lens().orthographicSize;
}
void EasyTouchListener::SetBrainTime(CameraBrain* cb, float time) {
  if (!cb) throw std::invalid_argument("SetBrainTime: no camera brain");
  cb->SetDefaultBlendTime(time);
}

}  // namespace shell
