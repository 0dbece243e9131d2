#include "game/LuaBehaviour.h"

#include "platform/lua/Lua.h"
#include "platform/scene/SceneObject.h"

namespace shell {
namespace {

// An engine object of a Lua value (null for nil or another kind of value).
template <class T>
T* ObjectOf(lua_State* L, const lua::LuaValue& v) {
  v.Push(L);
  T* out = nullptr;
  try {
    out = dynamic_cast<T*>(lua::detail::GetObject<Object>(L, -1, true));
  } catch (...) {
  }
  lua_pop(L, 1);
  return out;
}

lua::LuaTable NewTable(lua_State* L) {
  lua_newtable(L);
  lua::LuaTable t = lua::LuaTable::FromStack(L, -1);
  lua_pop(L, 1);
  return t;
}

lua::LuaTable BehavioursTable(lua_State* L) {
  lua::LuaTable t = NewTable(L);
  for (auto& [name, ref] : LuaBehaviour::Behaviours)
    if (LuaBehaviour* b = ref.Get()) t.Set(name, b);
  return t;
}

void SetBehaviours(lua_State* L, const lua::LuaTable& table) {
  LuaBehaviour::Behaviours.clear();
  for (auto& [key, value] : table.Pairs())
    if (key.Type() == LUA_TSTRING) LuaBehaviour::Behaviours.emplace(key.As<std::string>(), ObjectOf<LuaBehaviour>(L, value));
}

// Scene object -> component, for the live scene objects.
lua::LuaTable BehaviourListTable(lua_State* L) {
  lua::LuaTable t = NewTable(L);
  for (auto& [handle, ref] : LuaBehaviour::BehaviourList) {
    auto* object = static_cast<SceneObject*>(Object::Resolve(handle));
    if (LuaBehaviour* b = ref.Get(); object && b) t.Set(object, b);
  }
  return t;
}

void SetBehaviourList(lua_State* L, const lua::LuaTable& table) {
  LuaBehaviour::BehaviourList.clear();
  for (auto& [key, value] : table.Pairs())
    if (auto* object = ObjectOf<SceneObject>(L, key))
      LuaBehaviour::BehaviourList.insert_or_assign(object->Handle(), Ref<LuaBehaviour>(ObjectOf<LuaBehaviour>(L, value)));
}

}  // namespace

LUMORA_LUA_BINDING(LuaBehaviour) {
  using B = LuaBehaviour;
  lua::Class<B>("LuaBehaviour", "A component that forwards the engine's lifecycle callbacks to a Lua instance table")
      .Static("Create", &B::Create, "(templateName, luaPath) Instantiates a template and binds the module to it")
      .Static("AddLuaComponent", &B::AddLuaComponent, "(attach, luaPath) The component bound to the module, added once")
      .Static("GetBehaviour", &B::GetBehaviour, "(templateName) The component made by Create, or nil")
      .Static("DisposeLuaTable", &B::DisposeLuaTable, "Releases every bound table and destroys the components")
      .StaticProperty("Behaviours", &BehavioursTable, &SetBehaviours, "Template name -> component made by Create")
      .StaticProperty("BehaviourList", &BehaviourListTable, &SetBehaviourList, "Scene object -> its last bound component")
      .StaticField("currentTimer", &B::currentTimer, "Shared timer of the timed bundle release")
      .Field("LuaPath", &B::LuaPath)
      .Property("luaTable", [](const B& self) { return self.cacheTable(); }, "The bound instance table");
}

}  // namespace shell
