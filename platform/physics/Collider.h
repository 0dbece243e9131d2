#pragma once
// Colliders: boxes attached to scene objects for ray casts and point queries. A collider
// takes part in queries while its object is active and it is enabled; its layer is its
// object's layer. BoxCollider is a 3D box (centre and size in the object's local space,
// turned and scaled with the transform); BoxCollider2D is a rectangle in the x/y plane.
// Main thread only.
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace shell {

class Collider;
class Collider2D;

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Collider* collider = nullptr;
};

struct RaycastHit2D {
  Vector2 point;
  Vector2 normal;
  float distance = 0;
  Collider2D* collider = nullptr;
  explicit operator bool() const { return collider != nullptr; }
};

class Collider : public Component {
 public:
  int layer() const;
  // World-space axis-aligned bounds.
  virtual Bounds bounds() const = 0;
  // Entry hit of `ray` within maxDistance; a ray starting inside reports nothing.
  virtual bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;
  virtual bool ContainsPoint(Vector3 world) const = 0;

  // Colliders taking part in queries, in the order they were enabled.
  static const std::vector<Collider*>& Active();
  void OnEnable() override;
  void OnDisable() override;
};

class BoxCollider : public Collider {
 public:
  Vector3 center() const { return center_; }
  void SetCenter(Vector3 c) { center_ = c; }
  Vector3 size() const { return size_; }
  void SetSize(Vector3 s) { size_ = s; }

  Bounds bounds() const override;
  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
  bool ContainsPoint(Vector3 world) const override;

 private:
  Vector3 center_;
  Vector3 size_{1, 1, 1};
};

class Collider2D : public Component {
 public:
  int layer() const;
  virtual Bounds bounds() const = 0;
  virtual bool OverlapPoint(Vector2 point) const = 0;
  // Hit of a 2D ray within distance; a ray starting inside hits at distance 0.
  virtual bool Raycast(Vector2 origin, Vector2 direction, float distance, RaycastHit2D& hit) const = 0;

  static const std::vector<Collider2D*>& Active();
  void OnEnable() override;
  void OnDisable() override;
};

class BoxCollider2D : public Collider2D {
 public:
  Vector2 offset() const { return offset_; }
  void SetOffset(Vector2 o) { offset_ = o; }
  Vector2 size() const { return size_; }
  void SetSize(Vector2 s) { size_ = s; }

  // The world rectangle (turned boxes give the rectangle around them); z extent 0.
  Bounds bounds() const override;
  bool OverlapPoint(Vector2 point) const override;
  bool Raycast(Vector2 origin, Vector2 direction, float distance, RaycastHit2D& hit) const override;

 private:
  Vector2 offset_;
  Vector2 size_{1, 1};
};

}  // namespace shell
