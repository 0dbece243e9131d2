#pragma once
// The gesture recogniser: a component that reads the frame's finger events (TouchInput)
// in its Update and raises gestures. One-finger: touch start / down (every frame) / up,
// simple and double taps, long taps, drags (each drag is also reported as a swipe).
// Two fingers (when switched on): touch start, two-finger drag and swipe, pinch, twist.
// With two-finger gestures off, each finger of several reports its own one-finger
// gestures with touchCount = the fingers down.
//
// Within a frame, general gestures come before specific ones, so CurrentGesture() (the
// last one raised this frame) is the most telling: TouchDown before LongTap / Drag,
// TouchUp before the tap or the drag end, Pinch before PinchIn / PinchOut, and a finger
// lift that ends a pinch raises DragEnd2Fingers before PinchEnd. FrameGestures() keeps
// every gesture of the frame in that order, for readers that poll rather than subscribe.
// A finger that starts over the UI (UiTouchProbe) raises OverUIElement every frame and
// UIElementTouchUp when lifted; while uiBlocksWorldGestures is on it raises no taps,
// drags, swipes or long taps. Main thread only.
#include <array>
#include <optional>
#include <vector>

#include "platform/base/Event.h"
#include "platform/render/Camera.h"
#include "platform/scene/Component.h"
#include "platform/touch/Gesture.h"
#include "platform/touch/TouchInput.h"

namespace shell {

enum class GesturePriority {
  Tap = 0,    // a finger must leave the stationary tolerance before it drags
  Slips = 1,  // any movement starts a drag at once
};

class GestureRecognizer : public Component {
 public:
  // The recogniser created last that is still live, or null.
  static GestureRecognizer* Current();

  using Notification = Event<const Gesture&>;
  Notification& On(GestureType type) { return events_[static_cast<size_t>(type)]; }

  // The last gesture raised in this frame's update, or null.
  const Gesture* CurrentGesture() const { return current_ ? &*current_ : nullptr; }
  // Every gesture raised in this frame's update, in the order raised (empty before the
  // recogniser's update of the frame has run).
  const std::vector<Gesture>& FrameGestures() const { return frame_; }

  // Settings.
  float longTapTime = 1.0f;           // seconds at rest before a long tap starts
  float stationaryTolerance = 15;     // pixels a finger may move and still tap
  float doubleTapTime = 0.3f;         // seconds between the taps of a double tap
  bool enable2Fingers = true;
  bool enablePinch = true;
  bool enableTwist = true;
  bool enable2FingersSwipe = true;
  float minPinchLength = 0;           // pixels the distance must change before a pinch
  float minTwistAngle = 0;            // degrees before a twist
  GesturePriority gesturePriority = GesturePriority::Tap;
  bool uiBlocksWorldGestures = true;

  // Picking of the object under a finger when it touches (autoSelect): 3D colliders on
  // the 3D layers, then, when 2D picking is on, 2D colliders on the 2D layers, through the
  // picking cameras in order (the main camera when there are none).
  bool autoSelect = false;
  int pickableLayers3D = 1;           // layer bit set
  bool enable2DPick = false;
  int pickableLayers2D = 1;
  void AddCamera(Camera* camera, bool isGui);
  void RemoveCamera(Camera* camera);
  size_t cameraCount() const { return cameras_.size(); }

  void Awake() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Finger {
    int id = 0;
    Vector2 position, startPosition, lastPosition;
    float startTime = 0;
    bool dragging = false;
    bool longTap = false;
    bool tapEligible = true;
    bool overUi = false;
    bool ended = false;
    bool canceled = false;
    Ref<SceneObject> picked;
    Ref<Camera> pickedCamera;
    bool pickedGui = false;
  };
  struct TwoFinger {
    bool active = false;
    Vector2 startMid, lastMid;
    float startDistance = 0, lastDistance = 0, lastAngle = 0, startTime = 0;
    bool dragging = false, pinching = false, twisting = false;
  };
  Gesture Make(GestureType type, const Finger& f) const;
  // Gestures are recognised first and handed to the subscribers once the frame's fingers are
  // done with (Deliver): a subscriber may switch the recogniser off or destroy it.
  void Raise(Gesture g);
  void Deliver();
  void Pick(Finger& f);
  void StepFinger(Finger& f, bool down);
  void EndFinger(Finger& f);
  void StepTwo(Finger& a, Finger& b);
  void EnterTwo(Finger& a, Finger& b);
  void LeaveTwo(const Finger& a, const Finger& b, bool canceled);
  Finger* Find(int id);

  std::array<Notification, static_cast<size_t>(GestureType::Count)> events_;
  std::optional<Gesture> current_;
  std::vector<Gesture> frame_;
  std::vector<Gesture> raised_;  // this frame's, not yet delivered
  std::vector<Finger> fingers_;
  TwoFinger two_;
  float now_ = 0, dt_ = 0;
  float lastTapTime_ = -1e9f;
  Vector2 lastTapPosition_;
  struct PickCamera {
    Ref<Camera> camera;
    bool gui;
  };
  std::vector<PickCamera> cameras_;
};

}  // namespace shell
