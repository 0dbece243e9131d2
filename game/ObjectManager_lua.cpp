#include "game/ObjectManager.h"

#include "platform/lua/Lua.h"

namespace shell {
namespace {

// The first live component of the class named `componentName` (a global class table).
Component* ComponentByName(lua_State* L, SceneObject* object, const std::string& componentName) {
  if (!object) return nullptr;
  lua_getglobal(L, componentName.c_str());
  const lua::ClassInfo* cls = lua::detail::ToClassTable(L, -1);
  lua_pop(L, 1);
  if (!cls || !cls->castObject) throw std::invalid_argument(componentName + " is not a component class");
  for (const auto& c : object->components())
    if (!c->IsDestroying() && cls->castObject(c.get())) return c.get();
  return nullptr;
}

// A script's view of one record, named by its id: every read and write goes to the record
// the manager holds now, and raises once the record has left the manager (the view never
// points into the manager's storage).
struct ObjDataView {
  int32_t uuid = 0;
  ObjData& Record() const {
    ObjData* data = ObjectManager::Instance().GetObjData(uuid);
    if (!data) throw std::invalid_argument("object " + std::to_string(uuid) + " is no longer managed");
    return *data;
  }
};

}  // namespace

LUMORA_LUA_BINDING(ObjectManager) {
  using V = ObjDataView;
  lua::Class<V>("ObjData", "One managed object's record, as the manager holds it")
      .Property("Uuid", [](const V& v) { return v.Record().Uuid; }, "The id: the scene object's instance id")
      .Property("TemplatePath", [](const V& v) { return v.Record().TemplatePath; },
                [](V& v, std::string path) { v.Record().TemplatePath = std::move(path); })
      .Property("RemoveAtParent", [](const V& v) { return v.Record().RemoveAtParent; },
                [](V& v, bool remove) { v.Record().RemoveAtParent = remove; })
      .Property("m_obj", [](const V& v) { return v.Record().m_obj.Get(); },
                [](V& v, SceneObject* o) { v.Record().m_obj = o; }, "The instance, or nil once destroyed")
      .Property("RecycleTimeSamp", [](const V& v) { return v.Record().RecycleTimeSamp; },
                [](V& v, int32_t t) { v.Record().RecycleTimeSamp = t; })
      .Property("isUsed", [](const V& v) { return v.Record().isUsed; }, [](V& v, bool used) { v.Record().isUsed = used; },
                "Handed out and not recycled since");
  using M = ObjectManager;
  lua::Class<M>("ObjectManager", "Pooled scene objects named by integer ids")
      .StaticProperty("Instance", [] { return &M::Instance(); }, "The single manager")
      .Method("Init", &M::Init, "Creates the pool root \"ObjectPool\"")
      .Method("CreateOrGetObj", &M::CreateOrGetObj, "(templatePath) The id of a pooled or new instance (0: no template)")
      .Method("RecycleObj", &M::RecycleObj, "(uuid, timeStamp, isWithOutParent) Recycles now (0) or after timeStamp seconds")
      .Method("RecycleObjWithOutParent", &M::RecycleObjWithOutParent, "(uuid, timeStamp)")
      .Method("ImmediatelyDestroy", &M::ImmediatelyDestroy, "(uuid)")
      .Method("MoveOneToPool", &M::MoveOneToPool, "(objId)")
      .Method("MoveToPool", &M::MoveToPool, "Pools the delayed recycles that are due")
      .Method("OnUpdate", &M::OnUpdate, "(dt) The manager's clock; call every frame")
      .Method("GetObjById", &M::GetObjById, "(uuid) The scene object, or nil")
      .Method(
          "GetObjData",
          [](M& self, int32_t uuid) -> std::unique_ptr<V> {
            if (!self.GetObjData(uuid)) return nullptr;
            return std::make_unique<V>(V{uuid});
          },
          "(uuid) The record of a managed object, or nil")
      .Method(
          "GetComponent",
          [](M& self, lua_State* L, int32_t uuid, const std::string& componentName) {
            return ComponentByName(L, self.FindForComponent(uuid), componentName);
          },
          "(uuid, componentName) A component of the object by class name, or nil")
      .Method(
          "GetChildComponent",
          [](M& self, lua_State* L, int32_t uuid, const std::string& childName, const std::string& componentName) {
            return ComponentByName(L, self.FindChild(uuid, childName), componentName);
          },
          "(uuid, childName, componentName) The same on a child found by path")
      .Method("SetParentById", &M::SetParentById, "(uuid, parentId) Keeps the world position")
      .Method("SetParent", &M::SetParent, "(uuid, parentTrans)")
      .Method("SetActive", &M::SetActive, "(uuid, active)")
      .Method("SetLocalPos", &M::SetLocalPos, "(uuid, x, y, z)")
      .Method("SetPos", &M::SetPos, "(uuid, x, y, z)")
      .Method("SetRota", &M::SetRota, "(uuid, x, y, z) Local Euler angles")
      .Method("Rotate", &M::Rotate, "(uuid, x, y, z)")
      .Method("SetScale", &M::SetScale, "(uuid, mScale)")
      .Method("SetDetailScale", &M::SetDetailScale, "(uuid, x, y, z)")
      .Method("SetObjLayer", &M::SetObjLayer, "(uuid, targetLayer, isSetChild)")
      .Method("SetObjName", &M::SetObjName, "(uuid, name)")
      .Method("NewObject", &M::NewObject, "A new empty scene object, not managed")
      .Method("DestroyAll", &M::DestroyAll, "Destroys every managed object and forgets the pools");
}

}  // namespace shell
