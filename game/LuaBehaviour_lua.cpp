#include "game/LuaBehaviour.h"

#include "platform/lua/Lua.h"
#include "platform/lua/LuaValueMap.h"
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

lua::LuaValue ValueOf(lua_State* L, Object* object) {
  lua::PushArg(L, object);
  lua::LuaValue v = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

lua::LuaValue ValueOf(lua_State* L, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
  lua::LuaValue v = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

// The component a script stores into a view: a live LuaBehaviour, or nil to remove.
LuaBehaviour* ComponentToStore(lua_State* L, const lua::LuaValue& value) {
  if (value.IsNil()) return nullptr;
  LuaBehaviour* b = ObjectOf<LuaBehaviour>(L, value);
  if (!b) throw std::invalid_argument("a LuaBehaviour or nil expected");
  return b;
}

// Template name -> component made by Create: the live native map.
std::shared_ptr<const lua::ValueMapAccess> BehavioursAccess() {
  static const auto access = std::make_shared<const lua::ValueMapAccess>(lua::ValueMapAccess{
      [](lua_State* L) {
        lua::ValueEntries out;
        for (auto& [name, ref] : LuaBehaviour::Behaviours)
          if (LuaBehaviour* b = ref.Get()) out.emplace_back(ValueOf(L, name), ValueOf(L, b));
        return out;
      },
      [](lua_State* L, const lua::LuaValue& key) -> lua::LuaValue {
        if (key.Type() != LUA_TSTRING) return {};
        auto it = LuaBehaviour::Behaviours.find(key.As<std::string>());
        LuaBehaviour* b = it == LuaBehaviour::Behaviours.end() ? nullptr : it->second.Get();
        return b ? ValueOf(L, b) : lua::LuaValue();
      },
      [](lua_State* L, const lua::LuaValue& key, const lua::LuaValue& value) {
        if (key.Type() != LUA_TSTRING) throw std::invalid_argument("template names (strings) only as keys");
        LuaBehaviour* b = ComponentToStore(L, value);
        if (b) LuaBehaviour::Behaviours.insert_or_assign(key.As<std::string>(), Ref<LuaBehaviour>(b));
        else LuaBehaviour::Behaviours.erase(key.As<std::string>());
      }});
  return access;
}

void SetBehaviours(lua_State* L, const lua::LuaTable& table) {
  table.Push(L);
  const lua::ValueEntries entries = lua::EntriesOf(L, -1);
  lua_pop(L, 1);
  LuaBehaviour::Behaviours.clear();
  for (auto& [key, value] : entries)
    if (key.Type() == LUA_TSTRING) LuaBehaviour::Behaviours.emplace(key.As<std::string>(), ObjectOf<LuaBehaviour>(L, value));
}

// Scene object -> its last bound component, for the live scene objects: the native map.
std::shared_ptr<const lua::ValueMapAccess> BehaviourListAccess() {
  static const auto access = std::make_shared<const lua::ValueMapAccess>(lua::ValueMapAccess{
      [](lua_State* L) {
        lua::ValueEntries out;
        for (auto& [handle, ref] : LuaBehaviour::BehaviourList) {
          auto* object = static_cast<SceneObject*>(Object::Resolve(handle));
          if (LuaBehaviour* b = ref.Get(); object && b) out.emplace_back(ValueOf(L, object), ValueOf(L, b));
        }
        return out;
      },
      [](lua_State* L, const lua::LuaValue& key) -> lua::LuaValue {
        auto* object = ObjectOf<SceneObject>(L, key);
        if (!object) return {};
        auto it = LuaBehaviour::BehaviourList.find(object->Handle());
        LuaBehaviour* b = it == LuaBehaviour::BehaviourList.end() ? nullptr : it->second.Get();
        return b ? ValueOf(L, b) : lua::LuaValue();
      },
      [](lua_State* L, const lua::LuaValue& key, const lua::LuaValue& value) {
        auto* object = ObjectOf<SceneObject>(L, key);
        if (!object) throw std::invalid_argument("live scene objects only as keys");
        LuaBehaviour* b = ComponentToStore(L, value);
        if (b) LuaBehaviour::BehaviourList.insert_or_assign(object->Handle(), Ref<LuaBehaviour>(b));
        else LuaBehaviour::BehaviourList.erase(object->Handle());
      }});
  return access;
}

void SetBehaviourList(lua_State* L, const lua::LuaTable& table) {
  table.Push(L);
  const lua::ValueEntries entries = lua::EntriesOf(L, -1);
  lua_pop(L, 1);
  LuaBehaviour::BehaviourList.clear();
  for (auto& [key, value] : entries)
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
      .StaticProperty("Behaviours", [] { return lua::ValueMapProxy{BehavioursAccess()}; }, &SetBehaviours,
                      "Template name -> component made by Create: a live view (writes reach the native map)")
      .StaticProperty("BehaviourList", [] { return lua::ValueMapProxy{BehaviourListAccess()}; }, &SetBehaviourList,
                      "Scene object -> its last bound component: a live view (writes reach the native map)")
      .StaticField("currentTimer", &B::currentTimer, "Shared timer of the timed bundle release")
      .Field("LuaPath", &B::LuaPath)
      .Property("luaTable", [](const B& self) { return self.cacheTable(); }, "The bound instance table");
}

}  // namespace shell
