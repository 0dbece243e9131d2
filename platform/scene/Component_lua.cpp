#include "platform/scene/Component.h"

#include "platform/lua/Lua.h"
#include "platform/scene/SceneObject.h"

namespace shell {

LUMORA_LUA_BINDING(Component) {
  lua::Class<Component>("Component", "Behaviour attached to a scene object")
      .Base<Object>()
      .NotAddable()
      .Property("sceneObject", &Component::sceneObject)
      .Property("transform", &Component::transform)
      .Property("name", &Component::name)
      .Property("enabled", &Component::enabled, &Component::SetEnabled)
      .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .Method(
          "GetComponent",
          [](const Component& self, lua::ClassRef cls) -> Component* {
            SceneObject* owner = self.sceneObject();
            if (!cls.cls->castObject) throw std::invalid_argument(cls.cls->name + " is not a component class");
            if (!owner) return nullptr;
            for (const auto& c : owner->components())
              if (!c->IsDestroying() && cls.cls->castObject(c.get())) return c.get();
            return nullptr;
          },
          "(class) The first component of a class table on the same scene object, or nil");
}

}  // namespace shell
