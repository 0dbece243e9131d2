#include "platform/scene/SceneObject.h"

#include "platform/lua/Lua.h"

namespace shell {
namespace {

Component* AddComponentOf(SceneObject& object, lua::ClassRef cls) {
  if (!cls.cls->engine || !cls.cls->addComponent)
    throw std::invalid_argument(cls.cls->name + " cannot be added as a component");
  return cls.cls->addComponent(&object);
}

Component* FindComponent(const SceneObject& object, lua::ClassRef cls) {
  if (!cls.cls->castObject) throw std::invalid_argument(cls.cls->name + " is not a component class");
  for (const auto& c : object.components())
    if (!c->IsDestroying() && cls.cls->castObject(c.get())) return c.get();
  return nullptr;
}

// Destroying nil or an object already destroyed does nothing.
void DestroyAt(lua_State* L, bool immediate) {
  if (lua::IsDestroyed(L, 1)) return;
  Object* object = lua::detail::GetObject<Object>(L, 1, false);
  if (immediate) SceneObject::DestroyImmediate(object);
  else SceneObject::Destroy(object);
}

int IsDestroyed(lua_State* L) {
  lua_pushboolean(L, lua::IsDestroyed(L, 1));
  return 1;
}

}  // namespace

LUMORA_LUA_BINDING(SceneObject) {
  lua::Class<Object>("EngineObject", "Base of scene objects and components")
      .Method("GetInstanceID", &Object::GetInstanceID, "Unique for the process run");

  lua::Class<SceneObject>("SceneObject", "A named node of the scene with a transform and components")
      .Base<Object>()
      .Constructor([](std::optional<std::string> name) { return SceneObject::Create(name.value_or("New Object")); },
                   "(name) A new active root object of the scene")
      .Property("name", &SceneObject::name, &SceneObject::SetName)
      .Property("activeSelf", &SceneObject::activeSelf)
      .Property("activeInHierarchy", &SceneObject::activeInHierarchy)
      .Method("SetActive", &SceneObject::SetActive, "(active)")
      .Property("transform", [](SceneObject& o) { return o.transform(); })
      .Property("layer", &SceneObject::layer, &SceneObject::SetLayer)
      .Property("parent", &SceneObject::parent)
      .Property("childCount", &SceneObject::childCount)
      .Method("GetChild", &SceneObject::GetChild, "(index) The child at a 0-based index, or nil")
      .Method("Find", &SceneObject::Find, "(path) A descendant by \"a/b/c\", or nil")
      .Method("AddComponent", &AddComponentOf, "(class) Adds a component of a class table, e.g. AddComponent(LuaBehaviour)")
      .Method("GetComponent", &FindComponent, "(class) The first component of a class table, or nil")
      .RawStatic("IsDestroyed", &IsDestroyed, "(obj: any): boolean True for nil and for a destroyed scene object or component")
      .Static("Destroy", [](lua_State* L) { DestroyAt(L, false); }, "(obj: EngineObject) Destroys at the end of the frame")
      .Static("DestroyImmediate", [](lua_State* L) { DestroyAt(L, true); }, "(obj: EngineObject) Destroys now")
      .Static("DontDestroyOnLoad", &SceneObject::DontDestroyOnLoad, "(obj) Keeps a root object across scene changes")
      .Static("Find", &SceneObject::FindInScene, "(path) An active root object by name or \"root/a/b\", or nil");
}

}  // namespace shell
