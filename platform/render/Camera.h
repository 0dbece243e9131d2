#pragma once
// A camera component: orthographic or perspective projection through its object's
// transform (looking along the transform's forward axis, +z), a viewport on the screen,
// a culling mask of layers, and the conversions between screen pixels (origin at the
// bottom left) and world space. One camera may be marked as the main camera.
//
// Rendering: once per frame, after LateUpdate, every active, enabled camera renders by
// increasing depth: its background colour fills an image of its pixel size (the headless
// engine draws no scene geometry), the image effects of its object (ImageEffect) process
// the image in component order, and the result lands in the camera's rectangle of the
// screen buffer (ScreenBuffer), which screenshots read. Main thread only.
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace shell {

class Camera : public Component {
 public:
  // The first active, enabled camera marked main; null when there is none.
  static Camera* main();
  // Every active, enabled camera in the order they were enabled.
  static std::vector<Camera*> allCameras();

  bool isMain() const { return isMain_; }
  void SetIsMain(bool main) { isMain_ = main; }

  bool orthographic() const { return orthographic_; }
  void SetOrthographic(bool o) { orthographic_ = o; }
  float orthographicSize() const { return orthographicSize_; }  // half the view height
  void SetOrthographicSize(float s) { orthographicSize_ = s; }
  float fieldOfView() const { return fieldOfView_; }  // vertical, degrees
  void SetFieldOfView(float f) { fieldOfView_ = f; }
  float nearClipPlane() const { return near_; }
  void SetNearClipPlane(float v) { near_ = v; }
  float farClipPlane() const { return far_; }
  void SetFarClipPlane(float v) { far_ = v; }
  // Width / height; follows the pixel rectangle until set, again after ResetAspect.
  float aspect() const;
  void SetAspect(float a) { aspect_ = a; }
  void ResetAspect() { aspect_ = 0; }
  // Viewport in screen fractions (0..1).
  Rect rect() const { return rect_; }
  void SetRect(Rect r) { rect_ = r; }
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  int cullingMask() const { return cullingMask_; }
  void SetCullingMask(int mask) { cullingMask_ = mask; }
  // Whether objects of `layer` (0..31) are drawn by this camera.
  bool IsLayerVisible(int layer) const;
  float depth() const { return depth_; }
  void SetDepth(float d) { depth_ = d; }
  Color backgroundColor() const { return background_; }
  void SetBackgroundColor(Color c) { background_ = c; }

  // Renders this camera into the screen buffer now (the frame does it for every camera).
  void Render();
  // Renders every active, enabled camera by increasing depth (equal depths in enable order).
  static void RenderAll();

  // A ray from the camera through a screen point (pixels; z ignored).
  Ray ScreenPointToRay(Vector3 screen) const;
  // Screen pixels of a world point; z is the distance in front of the camera.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // The world point at screen pixels (x, y), z world units in front of the camera.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  // Screen point -> (-1..1, -1..1) in the viewport.
  Vector2 ToViewport(Vector3 screen) const;

  bool isMain_ = false;
  bool orthographic_ = false;
  float orthographicSize_ = 5;
  float fieldOfView_ = 60;
  float near_ = 0.3f;
  float far_ = 1000;
  float aspect_ = 0;
  Rect rect_{0, 0, 1, 1};
  int cullingMask_ = -1;
  float depth_ = 0;
  Color background_{0, 0, 0, 1};
};

}  // namespace shell
