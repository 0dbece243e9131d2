#include "platform/touch/GestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/CallOut.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Time.h"
#include "platform/touch/UiTouchProbe.h"

namespace shell {
namespace {
std::shared_ptr<UiTouchProbe>& Probe() {
  static std::shared_ptr<UiTouchProbe> probe;
  return probe;
}
std::vector<Ref<GestureRecognizer>>& Registry() {
  static std::vector<Ref<GestureRecognizer>> list;
  return list;
}

constexpr const char* kNames[] = {
    "TouchStart", "TouchDown", "TouchUp", "SimpleTap", "DoubleTap", "LongTapStart", "LongTap", "LongTapEnd",
    "DragStart", "Drag", "DragEnd", "SwipeStart", "Swipe", "SwipeEnd", "TouchStart2Fingers", "TouchDown2Fingers",
    "DragStart2Fingers", "Drag2Fingers", "DragEnd2Fingers", "Swipe2FingersStart", "Swipe2Fingers",
    "Swipe2FingersEnd", "Pinch", "PinchIn", "PinchOut", "PinchEnd", "Twist", "TwistEnd", "Cancel",
    "Cancel2Fingers", "OverUIElement", "UIElementTouchUp"};
static_assert(std::size(kNames) == static_cast<size_t>(GestureType::Count));

float AngleOf(Vector2 a, Vector2 b) {
  return std::atan2(b.y - a.y, b.x - a.x) * 180.0f / std::numbers::pi_v<float>;
}
}  // namespace

const char* GestureTypeName(GestureType type) {
  auto i = static_cast<size_t>(type);
  return i < std::size(kNames) ? kNames[i] : "Unknown";
}

void UiTouchProbe::Install(std::shared_ptr<UiTouchProbe> probe) { Probe() = std::move(probe); }
UiTouchProbe* UiTouchProbe::Installed() { return Probe().get(); }

GestureRecognizer* GestureRecognizer::Current() {
  auto& r = Registry();
  std::erase_if(r, [](const Ref<GestureRecognizer>& g) { return !g; });
  return r.empty() ? nullptr : r.back().Get();
}

void GestureRecognizer::Awake() { Registry().emplace_back(this); }

void GestureRecognizer::OnDisable() {
  // Fingers down when switched off are forgotten; no gestures of them follow.
  fingers_.clear();
  two_ = {};
  current_.reset();
  frame_.clear();
}

void GestureRecognizer::AddCamera(Camera* camera, bool isGui) {
  if (!camera) return;
  for (auto& c : cameras_)
    if (c.camera.Get() == camera) {
      c.gui = isGui;
      return;
    }
  cameras_.push_back({Ref<Camera>(camera), isGui});
}

void GestureRecognizer::RemoveCamera(Camera* camera) {
  std::erase_if(cameras_, [camera](const PickCamera& c) { return !c.camera || c.camera.Get() == camera; });
}

GestureRecognizer::Finger* GestureRecognizer::Find(int id) {
  for (auto& f : fingers_)
    if (f.id == id) return &f;
  return nullptr;
}

Gesture GestureRecognizer::Make(GestureType type, const Finger& f) const {
  Gesture g;
  g.type = type;
  g.fingerIndex = f.id;
  g.touchCount = enable2Fingers ? 1 : std::max<int>(1, static_cast<int>(fingers_.size()));
  g.position = f.position;
  g.startPosition = f.startPosition;
  g.deltaPosition = f.position - f.lastPosition;
  g.deltaTime = dt_;
  g.actionTime = now_ - f.startTime;
  g.swipeVector = f.position - f.startPosition;
  g.pickedObject = f.picked;
  g.pickedCamera = f.pickedCamera;
  g.isGuiCamera = f.pickedGui;
  g.isOverGui = f.overUi;
  return g;
}

void GestureRecognizer::Raise(Gesture g) {
  frame_.push_back(g);
  raised_.push_back(std::move(g));
}

void GestureRecognizer::Deliver() {
  const Ref<GestureRecognizer> self(this);
  const std::vector<Gesture> raised = std::move(raised_);
  raised_.clear();
  for (const Gesture& g : raised) {
    current_ = g;
    if (!RaiseOut(self, [&g] { return std::string("gesture subscriber of ") + GestureTypeName(g.type); }, On(g.type), g))
      return;
  }
}

void GestureRecognizer::Pick(Finger& f) {
  std::vector<PickCamera> cams = cameras_;
  if (cams.empty())
    if (Camera* m = Camera::main()) cams.push_back({Ref<Camera>(m), false});
  for (auto& pc : cams) {
    Camera* cam = pc.camera.Get();
    if (!cam || !cam->isActiveAndEnabled()) continue;
    Vector3 screen{f.position.x, f.position.y, 0};
    RaycastHit hit;
    if (Physics::Raycast(cam->ScreenPointToRay(screen), hit, cam->farClipPlane(), pickableLayers3D)) {
      f.picked = hit.collider->sceneObject();
    } else if (enable2DPick) {
      Vector3 w = cam->ScreenToWorldPoint(screen);
      if (Collider2D* c = Physics2D::OverlapPoint({w.x, w.y}, pickableLayers2D)) f.picked = c->sceneObject();
    }
    if (f.picked) {
      f.pickedCamera = cam;
      f.pickedGui = pc.gui;
      return;
    }
  }
}

void GestureRecognizer::Update() {
  current_.reset();
  frame_.clear();
  now_ = Time::unscaledTime();
  dt_ = Time::unscaledDeltaTime();
  bool wasTwo = two_.active;

  for (const FingerEvent& e : TouchInput::FrameEvents()) {
    Finger* f = Find(e.fingerId);
    switch (e.phase) {
      case TouchPhase::Began: {
        if (f) continue;  // already down: a repeated start is ignored
        Finger n;
        n.id = e.fingerId;
        n.position = n.startPosition = n.lastPosition = e.position;
        n.startTime = now_;
        if (UiTouchProbe* probe = UiTouchProbe::Installed()) n.overUi = probe->IsOverUi(e.position);
        if (autoSelect) Pick(n);
        fingers_.push_back(n);
        Raise(Make(GestureType::TouchStart, fingers_.back()));
        break;
      }
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        if (f && !f->ended) f->position = e.position;
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled:
        if (f && !f->ended) {
          f->position = e.position;
          f->ended = true;
          f->canceled = e.phase == TouchPhase::Canceled;
        }
        break;
    }
  }

  // Two-finger phase: the first two fingers down, while two-finger gestures are on.
  bool twoNow = enable2Fingers && fingers_.size() >= 2;
  if (twoNow && !wasTwo) EnterTwo(fingers_[0], fingers_[1]);
  if (two_.active) {
    Finger& a = fingers_[0];
    Finger& b = fingers_[1];
    StepTwo(a, b);
    if (a.ended || b.ended) LeaveTwo(a, b, a.canceled || b.canceled);
  } else {
    for (Finger& f : fingers_) StepFinger(f, !f.ended);
  }
  for (Finger& f : fingers_)
    if (f.ended) EndFinger(f);
  std::erase_if(fingers_, [](const Finger& f) { return f.ended; });
  for (Finger& f : fingers_) f.lastPosition = f.position;
  two_.lastMid = fingers_.size() >= 2 ? (fingers_[0].position + fingers_[1].position) * 0.5f : two_.lastMid;
  Deliver();
}

void GestureRecognizer::StepFinger(Finger& f, bool down) {
  if (down) Raise(Make(GestureType::TouchDown, f));
  if (f.overUi) {
    Raise(Make(GestureType::OverUIElement, f));
    if (uiBlocksWorldGestures) return;
  }
  if (f.canceled) return;
  Vector2 delta = f.position - f.lastPosition;
  if (!f.dragging) {
    bool leftTolerance = (f.position - f.startPosition).Magnitude() > stationaryTolerance;
    bool slips = gesturePriority == GesturePriority::Slips && delta.SqrMagnitude() > 0;
    if (leftTolerance || slips) {
      if (f.longTap) {
        f.longTap = false;
        Raise(Make(GestureType::LongTapEnd, f));
      }
      f.dragging = true;
      f.tapEligible = false;
      Raise(Make(GestureType::SwipeStart, f));
      Raise(Make(GestureType::DragStart, f));
    } else if (!f.longTap && f.tapEligible && now_ - f.startTime >= longTapTime) {
      f.longTap = true;
      f.tapEligible = false;
      Raise(Make(GestureType::LongTapStart, f));
    } else if (f.longTap && down) {
      Raise(Make(GestureType::LongTap, f));
    }
  } else {
    Raise(Make(GestureType::Swipe, f));
    Raise(Make(GestureType::Drag, f));
  }
}

void GestureRecognizer::EndFinger(Finger& f) {
  if (f.canceled) {
    Raise(Make(GestureType::Cancel, f));
    return;
  }
  Raise(Make(GestureType::TouchUp, f));
  if (f.overUi) {
    Raise(Make(GestureType::UIElementTouchUp, f));
    if (uiBlocksWorldGestures) return;
  }
  if (f.dragging) {
    Raise(Make(GestureType::SwipeEnd, f));
    Raise(Make(GestureType::DragEnd, f));
  } else if (f.longTap) {
    Raise(Make(GestureType::LongTapEnd, f));
  } else if (f.tapEligible && now_ - f.startTime < longTapTime) {
    bool isDouble = now_ - lastTapTime_ <= doubleTapTime &&
                    (f.position - lastTapPosition_).Magnitude() <= stationaryTolerance * 2;
    Raise(Make(isDouble ? GestureType::DoubleTap : GestureType::SimpleTap, f));
    // A double tap completes the pair; a third tap starts a new one.
    lastTapTime_ = isDouble ? -1e9f : now_;
    lastTapPosition_ = f.position;
  }
}

void GestureRecognizer::EnterTwo(Finger& a, Finger& b) {
  // The first finger's one-finger gesture ends where the second finger joins.
  if (a.dragging) {
    Raise(Make(GestureType::SwipeEnd, a));
    Raise(Make(GestureType::DragEnd, a));
  } else if (a.longTap) {
    Raise(Make(GestureType::LongTapEnd, a));
  }
  for (Finger* f : {&a, &b}) f->dragging = f->longTap = f->tapEligible = false;
  two_ = {};
  two_.active = true;
  two_.startMid = two_.lastMid = (a.position + b.position) * 0.5f;
  two_.startDistance = two_.lastDistance = Vector2::Distance(a.position, b.position);
  two_.lastAngle = AngleOf(a.position, b.position);
  two_.startTime = now_;
  Gesture g = Make(GestureType::TouchStart2Fingers, a);
  g.touchCount = 2;
  g.position = g.startPosition = two_.startMid;
  g.deltaPosition = {};
  Raise(g);
}

void GestureRecognizer::StepTwo(Finger& a, Finger& b) {
  Vector2 mid = (a.position + b.position) * 0.5f;
  auto make = [&](GestureType t) {
    Gesture g = Make(t, a);
    g.touchCount = 2;
    g.position = mid;
    g.startPosition = two_.startMid;
    g.deltaPosition = mid - two_.lastMid;
    g.swipeVector = mid - two_.startMid;
    g.actionTime = now_ - two_.startTime;
    return g;
  };
  if (!a.ended && !b.ended) Raise(make(GestureType::TouchDown2Fingers));
  if (a.overUi || b.overUi) {
    if (uiBlocksWorldGestures) return;
  }
  Vector2 delta = mid - two_.lastMid;
  if (!two_.dragging) {
    bool moved = (mid - two_.startMid).Magnitude() > stationaryTolerance ||
                 (gesturePriority == GesturePriority::Slips && delta.SqrMagnitude() > 0);
    // Both fingers heading the same way make a drag; opposite movement is a pinch.
    Vector2 da = a.position - a.lastPosition, db = b.position - b.lastPosition;
    if (moved && Vector2::Dot(da, db) > 0) {
      two_.dragging = true;
      Raise(make(GestureType::DragStart2Fingers));
      if (enable2FingersSwipe) Raise(make(GestureType::Swipe2FingersStart));
    }
  } else {
    Raise(make(GestureType::Drag2Fingers));
    if (enable2FingersSwipe) Raise(make(GestureType::Swipe2Fingers));
  }
  if (enableTwist) {
    float angle = AngleOf(a.position, b.position);
    float d = std::remainder(angle - two_.lastAngle, 360.0f);
    if (d != 0 && (two_.twisting || std::fabs(d) >= minTwistAngle)) {
      two_.twisting = true;
      Gesture g = make(GestureType::Twist);
      g.twistAngle = d;
      Raise(g);
    }
    two_.lastAngle = angle;
  }
  float dist = Vector2::Distance(a.position, b.position);
  if (enablePinch) {
    float d = dist - two_.lastDistance;
    if (d != 0 && (two_.pinching || std::fabs(dist - two_.startDistance) >= minPinchLength)) {
      two_.pinching = true;
      Gesture g = make(GestureType::Pinch);
      g.deltaPinch = d;
      Raise(g);
      g.type = d < 0 ? GestureType::PinchIn : GestureType::PinchOut;
      g.deltaPinch = std::fabs(d);
      Raise(g);
    }
  }
  two_.lastDistance = dist;
}

void GestureRecognizer::LeaveTwo(const Finger& a, const Finger& b, bool canceled) {
  Vector2 mid = (a.position + b.position) * 0.5f;
  auto make = [&](GestureType t, int count) {
    Gesture g = Make(t, a);
    g.touchCount = count;
    g.position = mid;
    g.startPosition = two_.startMid;
    g.deltaPosition = mid - two_.lastMid;
    g.actionTime = now_ - two_.startTime;
    return g;
  };
  TwoFinger was = two_;
  two_ = {};
  if (canceled) {
    Raise(make(GestureType::Cancel2Fingers, 2));
    return;
  }
  if (was.dragging && enable2FingersSwipe) Raise(make(GestureType::Swipe2FingersEnd, 2));
  if (was.twisting) Raise(make(GestureType::TwistEnd, 2));
  Raise(make(GestureType::DragEnd2Fingers, 2));
  if (was.pinching) Raise(make(GestureType::PinchEnd, 1));
  // A finger that stays down starts afresh: no tap, and a drag only after new movement.
  for (const Finger* f : {&a, &b})
    if (!f->ended) {
      Finger& keep = *Find(f->id);
      keep.startPosition = keep.position;
      keep.startTime = now_;
    }
}

}  // namespace shell
