#include "platform/physics/Physics.h"

namespace shell {
namespace {
bool InMask(int layer, int mask) { return layer >= 0 && layer < 32 && ((static_cast<uint32_t>(mask) >> layer) & 1u); }
}  // namespace

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
  bool found = false;
  RaycastHit h;
  for (Collider* c : Collider::Active()) {
    if (!InMask(c->layer(), layerMask)) continue;
    if (c->Raycast(ray, maxDistance, h) && (!found || h.distance < hit.distance)) {
      hit = h;
      found = true;
    }
  }
  return found;
}

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int layerMask) {
  size_t n = 0;
  for (Collider* c : Collider::Active()) {
    if (n >= results.size()) break;
    if (InMask(c->layer(), layerMask) && c->Raycast(ray, maxDistance, results[n])) ++n;
  }
  return static_cast<int>(n);
}

std::vector<Collider*> Physics::OverlapPoint(Vector3 point, int layerMask) {
  std::vector<Collider*> out;
  for (Collider* c : Collider::Active())
    if (InMask(c->layer(), layerMask) && c->ContainsPoint(point)) out.push_back(c);
  return out;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask,
                                const Collider2D* ignore) {
  RaycastHit2D best, h;
  for (Collider2D* c : Collider2D::Active()) {
    if (c == ignore || !InMask(c->layer(), layerMask)) continue;
    if (c->Raycast(origin, direction, distance, h) && (!best || h.distance < best.distance)) best = h;
  }
  return best;
}

int Physics2D::RaycastNonAlloc(Vector2 origin, Vector2 direction, std::span<RaycastHit2D> results, float distance,
                               int layerMask, const Collider2D* ignore) {
  size_t n = 0;
  for (Collider2D* c : Collider2D::Active()) {
    if (n >= results.size()) break;
    if (c != ignore && InMask(c->layer(), layerMask) && c->Raycast(origin, direction, distance, results[n])) ++n;
  }
  return static_cast<int>(n);
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int layerMask) {
  for (Collider2D* c : Collider2D::Active())
    if (InMask(c->layer(), layerMask) && c->OverlapPoint(point)) return c;
  return nullptr;
}

}  // namespace shell
