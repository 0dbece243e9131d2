#pragma once
// Physics queries over the active colliders: 3D ray casts (nearest hit or into a caller's
// buffer), point overlap, and the same for 2D colliders in the x/y plane. Layer masks are
// bit sets of object layers. Main thread only.
#include <limits>
#include <span>
#include <vector>

#include "platform/physics/Collider.h"

namespace shell {

class Physics {
 public:
  static constexpr int kIgnoreRaycastLayer = 2;
  // Every layer except the one that ignores ray casts.
  static constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The nearest hit within maxDistance on the masked layers.
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                      int layerMask = kDefaultRaycastLayers);
  // Fills `results` with hits in collider order (not sorted by distance) until it is full;
  // returns how many were written.
  static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance = kInfinity,
                             int layerMask = kDefaultRaycastLayers);
  // Every collider containing the point.
  static std::vector<Collider*> OverlapPoint(Vector3 point, int layerMask = -1);
};

class Physics2D {
 public:
  static constexpr int kDefaultRaycastLayers = Physics::kDefaultRaycastLayers;

  // The nearest hit (a collider containing the origin hits at distance 0); `ignore` is
  // left out of the query.
  static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = Physics::kInfinity,
                              int layerMask = kDefaultRaycastLayers, const Collider2D* ignore = nullptr);
  // Hits in collider order into `results`; returns how many were written.
  static int RaycastNonAlloc(Vector2 origin, Vector2 direction, std::span<RaycastHit2D> results,
                             float distance = Physics::kInfinity, int layerMask = kDefaultRaycastLayers,
                             const Collider2D* ignore = nullptr);
  // The first collider (in enable order) containing the point, or null.
  static Collider2D* OverlapPoint(Vector2 point, int layerMask = kDefaultRaycastLayers);
};

}  // namespace shell
