#include "platform/physics/Physics.h"

#include "platform/lua/Lua.h"
#include "platform/scene/SceneObject.h"

namespace shell {

LUMORA_LUA_BINDING(Physics) {
  lua::Class<RaycastHit>("RaycastHit", "A ray-cast hit")
      .Constructor<>()
      .Field("point", &RaycastHit::point)
      .Field("normal", &RaycastHit::normal)
      .Field("distance", &RaycastHit::distance)
      .Property("collider", [](const RaycastHit& h) { return h.collider; })
      .Property("transform", [](const RaycastHit& h) { return h.collider ? h.collider->transform() : nullptr; });

  lua::Class<Collider>("Collider", "A 3D collider").Base<Component>().NotAddable()
      .Property("bounds", [](const Collider& c) { Bounds b = c.bounds(); return std::tuple{b.min(), b.max()}; },
                "min, max of the world bounds");
  lua::Class<BoxCollider>("BoxCollider", "A 3D box collider").Base<Collider>()
      .Property("center", &BoxCollider::center, &BoxCollider::SetCenter)
      .Property("size", &BoxCollider::size, &BoxCollider::SetSize);
  lua::Class<Collider2D>("Collider2D", "A 2D collider").Base<Component>().NotAddable()
      .Method("OverlapPoint", &Collider2D::OverlapPoint, "(point)");
  lua::Class<BoxCollider2D>("BoxCollider2D", "A rectangle collider in the x/y plane").Base<Collider2D>()
      .Property("offset", &BoxCollider2D::offset, &BoxCollider2D::SetOffset)
      .Property("size", &BoxCollider2D::size, &BoxCollider2D::SetSize);

  lua::Class<Physics>("Physics", "3D physics queries")
      .Constant("DefaultRaycastLayers", Physics::kDefaultRaycastLayers)
      .Static("Raycast",
              [](Ray ray, std::optional<float> maxDistance, std::optional<int> mask) {
                RaycastHit hit;
                bool ok = Physics::Raycast(ray, hit, maxDistance.value_or(Physics::kInfinity),
                                           mask.value_or(Physics::kDefaultRaycastLayers));
                return std::tuple{ok, hit};
              },
              "(ray, maxDistance, layerMask) true and the nearest hit, or false");
  lua::Class<Physics2D>("Physics2D", "2D physics queries in the x/y plane")
      .Static("OverlapPoint",
              [](Vector2 p, std::optional<int> mask) {
                Collider2D* c = Physics2D::OverlapPoint(p, mask.value_or(Physics2D::kDefaultRaycastLayers));
                return c;
              },
              "(point, layerMask) The first collider containing the point, or nil");
}

}  // namespace shell
