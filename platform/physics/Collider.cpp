#include "platform/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/scene/SceneObject.h"

namespace shell {
namespace {
template <class T>
std::vector<T*>& ListOf() {
  static std::vector<T*> list;
  return list;
}

// Slab test of a ray against [lo, hi] on each axis of arrays a, d. Returns the entry
// parameter and axis, or false. With allowInside a ray starting inside enters at 0.
template <int N>
bool Slab(const float* o, const float* d, const float* lo, const float* hi, bool allowInside, float& tEnter,
          int& axis, float& sign) {
  float t0 = -std::numeric_limits<float>::infinity(), t1 = std::numeric_limits<float>::infinity();
  axis = -1;
  sign = 0;
  for (int k = 0; k < N; ++k) {
    if (std::fabs(d[k]) < 1e-12f) {
      if (o[k] < lo[k] || o[k] > hi[k]) return false;
      continue;
    }
    float a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
    float s = -1;
    if (a > b) std::swap(a, b), s = 1;
    if (a > t0) t0 = a, axis = k, sign = s;
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  if (t1 < 0) return false;
  if (t0 < 0) {
    if (!allowInside) return false;
    t0 = 0;
    axis = -1;
  }
  tEnter = t0;
  return true;
}
}  // namespace

int Collider::layer() const { return sceneObject() ? sceneObject()->layer() : 0; }
int Collider2D::layer() const { return sceneObject() ? sceneObject()->layer() : 0; }

const std::vector<Collider*>& Collider::Active() { return ListOf<Collider>(); }
void Collider::OnEnable() {
  auto& l = ListOf<Collider>();
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}
void Collider::OnDisable() { std::erase(ListOf<Collider>(), this); }

const std::vector<Collider2D*>& Collider2D::Active() { return ListOf<Collider2D>(); }
void Collider2D::OnEnable() {
  auto& l = ListOf<Collider2D>();
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}
void Collider2D::OnDisable() { std::erase(ListOf<Collider2D>(), this); }

Bounds BoxCollider::bounds() const {
  const Transform* t = transform();
  Vector3 h = size_ * 0.5f;
  Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < 8; ++i) {
    Vector3 c{center_.x + ((i & 1) ? h.x : -h.x), center_.y + ((i & 2) ? h.y : -h.y), center_.z + ((i & 4) ? h.z : -h.z)};
    Vector3 w = t->TransformPoint(c);
    lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
    hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
  }
  return Bounds::FromMinMax(lo, hi);
}

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
  const Transform* t = transform();
  Quaternion inv = t->rotation().Inverse();
  Vector3 s = t->lossyScale();
  if (s.x == 0 || s.y == 0 || s.z == 0) return false;
  // Into the box's local frame; the ray parameter stays the world distance.
  Vector3 o = t->InverseTransformPoint(ray.origin);
  Vector3 d = inv * ray.direction;
  d = {d.x / s.x, d.y / s.y, d.z / s.z};
  Vector3 h = size_ * 0.5f;
  float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z};
  float lo[3] = {center_.x - h.x, center_.y - h.y, center_.z - h.z};
  float hi[3] = {center_.x + h.x, center_.y + h.y, center_.z + h.z};
  float te;
  int axis;
  float sign;
  if (!Slab<3>(oa, da, lo, hi, false, te, axis, sign) || te > maxDistance) return false;
  Vector3 n{axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
  hit.point = ray.GetPoint(te);
  hit.normal = (t->rotation() * n).Normalized();
  hit.distance = te;
  hit.collider = const_cast<BoxCollider*>(this);
  return true;
}

bool BoxCollider::ContainsPoint(Vector3 world) const {
  Vector3 p = transform()->InverseTransformPoint(world) - center_;
  Vector3 h = size_ * 0.5f;
  return std::fabs(p.x) <= h.x && std::fabs(p.y) <= h.y && std::fabs(p.z) <= h.z;
}

Bounds BoxCollider2D::bounds() const {
  const Transform* t = transform();
  Vector2 h = size_ * 0.5f;
  Vector3 lo{1e30f, 1e30f, 0}, hi{-1e30f, -1e30f, 0};
  for (int i = 0; i < 4; ++i) {
    Vector3 w = t->TransformPoint({offset_.x + ((i & 1) ? h.x : -h.x), offset_.y + ((i & 2) ? h.y : -h.y), 0});
    lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), 0};
    hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), 0};
  }
  Bounds b = Bounds::FromMinMax(lo, hi);
  b.center.z = t->position().z;
  return b;
}

bool BoxCollider2D::OverlapPoint(Vector2 point) const {
  Bounds b = bounds();
  return point.x >= b.min().x && point.x <= b.max().x && point.y >= b.min().y && point.y <= b.max().y;
}

bool BoxCollider2D::Raycast(Vector2 origin, Vector2 direction, float distance, RaycastHit2D& hit) const {
  float m = direction.Magnitude();
  if (m <= 0) return false;
  Vector2 d = direction / m;
  Bounds b = bounds();
  float oa[2] = {origin.x, origin.y}, da[2] = {d.x, d.y};
  float lo[2] = {b.min().x, b.min().y}, hi[2] = {b.max().x, b.max().y};
  float te;
  int axis;
  float sign;
  if (!Slab<2>(oa, da, lo, hi, true, te, axis, sign) || te > distance) return false;
  hit.point = origin + d * te;
  hit.normal = axis < 0 ? -d : Vector2{axis == 0 ? sign : 0, axis == 1 ? sign : 0};
  hit.distance = te;
  hit.collider = const_cast<BoxCollider2D*>(this);
  return true;
}

}  // namespace shell
