#include "platform/assets/ObjectTemplate.h"
#include "platform/lua/Lua.h"
#include "platform/scene/SceneObject.h"

namespace shell {

LUMORA_LUA_BINDING(ObjectTemplate) {
  lua::Class<ObjectTemplate>("ObjectTemplate", "A stored scene-object hierarchy")
      .Property("name", [](const ObjectTemplate& t) { return t.name(); })
      .Method("Instantiate", [](const ObjectTemplate& t) { return t.Instantiate(); }, "A new instance at the scene root")
      .Method("Instantiate", [](const ObjectTemplate& t, SceneObject* parent) { return t.Instantiate(parent); },
              "(parent) A new instance below parent");
  lua::Class<ComponentData>("ComponentData", "Stored data of a component type the shell does not know")
      .Base<Component>()
      .NotAddable()
      .Property("type", [](const ComponentData& c) { return c.type(); });
}

}  // namespace shell
