#include "game/ObjectManager.h"

#include <algorithm>

#include "engine/Log.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "resources/ResMgr.h"

namespace shell {
namespace {

int32_t Now() { return static_cast<int32_t>(Time::time()); }

void InsertSorted(std::vector<int32_t>& list, int32_t t, bool distinct) {
  auto it = std::lower_bound(list.begin(), list.end(), t);
  if (distinct && it != list.end() && *it == t) return;
  list.insert(it, t);
}

void SetLayerDeep(SceneObject* o, int layer) {
  o->SetLayer(layer);
  for (size_t i = 0; i < o->childCount(); ++i) SetLayerDeep(o->GetChild(i), layer);
}

}  // namespace

void LogPoolDoubleRelease() { Log::Error("Internal error. Trying to destroy object that is already released to pool."); }

ObjectManager& ObjectManager::Instance() {
  static ObjectManager* instance = new ObjectManager();
  return *instance;
}

void ObjectManager::Init() {
  if (!objectPool) objectPool = SceneObject::Create("ObjectPool");
}

int32_t ObjectManager::CreateOrGetObj(std::string_view templatePath) {
  auto pool = m_SameNameObjectPools.find(templatePath);
  if (pool != m_SameNameObjectPools.end() && !pool->second.empty()) {
    const int32_t id = pool->second.front();
    pool->second.pop_front();
    ObjData& data = m_ObjectDict[id];
    data.inPool = false;
    data.isUsed = true;
    data.destroyDue = 0;
    if (SceneObject* o = data.m_obj.Get()) {
      o->SetActive(true);
    } else {
      Log::Error("发生错误=============================");
      Log::Error(data.TemplatePath + "      " + std::to_string(data.RecycleTimeSamp));
    }
    return id;
  }
  if (pool == m_SameNameObjectPools.end()) m_SameNameObjectPools.emplace(std::string(templatePath), std::deque<int32_t>{});
  SceneObject* instance = ResMgr::Instance().Instantiate(templatePath);
  if (!instance) return 0;
  const int32_t id = instance->GetInstanceID();
  ObjData data;
  data.Uuid = id;
  data.TemplatePath = std::string(templatePath);
  data.m_obj = instance;
  data.isUsed = true;
  m_ObjectDict[id] = std::move(data);
  return id;
}

void ObjectManager::RecycleObj(int32_t uuid, int32_t timeStamp, bool isWithOutParent) {
  auto it = m_ObjectDict.find(uuid);
  if (it == m_ObjectDict.end()) return;
  ObjData& data = it->second;
  data.RemoveAtParent = isWithOutParent;
  data.isUsed = false;
  if (isWithOutParent) ParentUnderPool(data);
  const int32_t now = Now();
  int32_t base = now;
  if (timeStamp > 0) {
    data.RecycleTimeSamp = now;
    const int32_t due = now + timeStamp;
    auto [slot, fresh] = m_WaitRecycleMap.try_emplace(due);
    slot->second.push_back(uuid);
    if (fresh) InsertSorted(m_WaitRecycleTimeSamp, due, false);
    if (nextTimeSamp == 0) nextTimeSamp = due;
    base = due;
  } else {
    MoveOneToPool(uuid);
    // A record whose object was destroyed elsewhere leaves the manager there: nothing to schedule.
    if (!GetObjData(uuid)) return;
    if (SceneObject* o = data.m_obj.Get()) {
      o->transform()->SetPosition(m_RecyclePos);
      o->SetActive(false);
    }
  }
  const int32_t t = base + DestoryDelay;
  m_DestroyQueue[t].push_back(uuid);
  InsertSorted(m_DestroyTimeList, t, true);
  data.destroyDue = t;
}

void ObjectManager::ImmediatelyDestroy(int32_t uuid) {
  auto it = m_ObjectDict.find(uuid);
  if (it == m_ObjectDict.end()) return;
  ObjData data = std::move(it->second);
  if (auto pool = m_SameNameObjectPools.find(data.TemplatePath); pool != m_SameNameObjectPools.end())
    std::erase(pool->second, uuid);
  m_ObjectDict.erase(it);
  data.RecycleTimeSamp = 0;
  data.RemoveAtParent = false;
  if (SceneObject* o = data.m_obj.Get()) SceneObject::Destroy(o);
}

void ObjectManager::MoveOneToPool(int32_t objId) {
  auto it = objId == 0 ? m_ObjectDict.end() : m_ObjectDict.find(objId);
  if (it == m_ObjectDict.end()) {
    Log::Error("回收ID异常  " + std::to_string(objId));
    return;
  }
  ObjData& data = it->second;
  if (data.isUsed) {
    Log::Error("该物体正在使用中");
    return;
  }
  if (!data.m_obj) {
    Unregister(objId);
    return;
  }
  AddToPool(data);
  if (data.RemoveAtParent) ParentUnderPool(data);
}

void ObjectManager::MoveToPool() {
  if (nextTimeSamp == 0 || Now() < nextTimeSamp) return;
  auto list = m_WaitRecycleMap.find(nextTimeSamp);
  if (list == m_WaitRecycleMap.end()) return;
  const std::vector<int32_t> ids = std::move(list->second);
  m_WaitRecycleMap.erase(list);  // visited once; keeping it would grow the map for ever
  for (int32_t id : ids) {
    auto it = id == 0 ? m_ObjectDict.end() : m_ObjectDict.find(id);
    if (it == m_ObjectDict.end() || it->second.isUsed) continue;
    ObjData& data = it->second;
    SceneObject* o = data.m_obj.Get();
    if (!o) {
      Unregister(id);
      continue;
    }
    AddToPool(data);
    o->SetActive(false);
    if (data.RemoveAtParent) ParentUnderPool(data);
  }
  if (auto visited = std::find(m_WaitRecycleTimeSamp.begin(), m_WaitRecycleTimeSamp.end(), nextTimeSamp);
      visited != m_WaitRecycleTimeSamp.end())
    m_WaitRecycleTimeSamp.erase(visited);
  if (m_WaitRecycleTimeSamp.empty()) {
    nextTimeSamp = 0;
  } else {
    nextTimeSamp = m_WaitRecycleTimeSamp.front();
    m_WaitRecycleTimeSamp.erase(m_WaitRecycleTimeSamp.begin());
  }
}

void ObjectManager::OnUpdate(float dt) {
  m_delay += dt;
  if (m_delay >= 3) {
    DestroyPass();
    m_delay = 0;
  }
  MoveToPool();
}

void ObjectManager::DestroyPass() {
  if (!m_FreeTimeDestroyList.empty()) {
    for (int n = 0; n < DestoryCount && !m_FreeTimeDestroyList.empty(); ++n) {
      const int32_t id = m_FreeTimeDestroyList.front();
      m_FreeTimeDestroyList.pop_front();
      ImmediatelyDestroy(id);
    }
    return;
  }
  if (m_DestroyTimeList.empty()) return;
  const int32_t t = m_DestroyTimeList.front();
  if (Now() < t) return;
  auto due = m_DestroyQueue.find(t);
  if (due == m_DestroyQueue.end() || due->second.empty()) {
    Log::Error("该时间戳没有单位    " + std::to_string(t));
    m_DestroyTimeList.erase(m_DestroyTimeList.begin());
    if (due != m_DestroyQueue.end()) m_DestroyQueue.erase(due);
    return;
  }
  std::vector<int32_t> ids = std::move(due->second);
  m_DestroyQueue.erase(due);
  m_DestroyTimeList.erase(m_DestroyTimeList.begin());
  // Only ids whose latest recycle scheduled this time, and that are still unused, go.
  std::erase_if(ids, [&](int32_t id) {
    auto it = m_ObjectDict.find(id);
    return it == m_ObjectDict.end() || it->second.isUsed || it->second.destroyDue != t;
  });
  int destroyed = 0;
  while (!ids.empty()) {
    const int32_t id = ids.back();
    ids.pop_back();
    if (destroyed < DestoryCount) {
      ImmediatelyDestroy(id);
      ++destroyed;
    } else {
      m_FreeTimeDestroyList.push_back(id);
    }
  }
}

ObjData* ObjectManager::GetObjData(int32_t uuid) {
  auto it = m_ObjectDict.find(uuid);
  return it == m_ObjectDict.end() ? nullptr : &it->second;
}

SceneObject* ObjectManager::Live(int32_t uuid) {
  const ObjData* data = GetObjData(uuid);
  return data ? data->m_obj.Get() : nullptr;
}

SceneObject* ObjectManager::GetObjById(int32_t uuid) {
  SceneObject* o = Live(uuid);
  if (!o) Log::Error("该对象已经不存在GetObjById");
  return o;
}

SceneObject* ObjectManager::FindForComponent(int32_t uuid) {
  SceneObject* o = Live(uuid);
  if (!o) EngineLog::Write(LogType::Log, "没有找到该对象");
  return o;
}

SceneObject* ObjectManager::FindChild(int32_t uuid, std::string_view childName) {
  SceneObject* o = FindForComponent(uuid);
  return o ? o->Find(childName) : nullptr;
}

void ObjectManager::SetParentById(int32_t uuid, int32_t parentId) {
  SceneObject* o = Live(uuid);
  if (!o) {
    Log::Error("该对象已经不存在SetParentById");
    return;
  }
  SceneObject* p = Live(parentId);
  if (!p) {
    Log::Error("对象已被销毁");
    return;
  }
  o->SetParent(p, true);
}

void ObjectManager::SetParent(int32_t uuid, Transform* parentTrans) {
  SceneObject* o = Live(uuid);
  if (!o) {
    Log::Error("对象已被销毁");
    return;
  }
  o->SetParent(parentTrans ? parentTrans->sceneObject() : nullptr, false);
}

void ObjectManager::SetActive(int32_t uuid, bool active) {
  SceneObject* o = Live(uuid);
  if (!o) {
    Log::Error("对象已被销毁");
    return;
  }
  o->SetActive(active);
}

void ObjectManager::SetLocalPos(int32_t uuid, float x, float y, float z) {
  if (SceneObject* o = GetObjById(uuid)) o->transform()->SetLocalPosition({x, y, z});
}
void ObjectManager::SetPos(int32_t uuid, float x, float y, float z) {
  if (SceneObject* o = GetObjById(uuid)) o->transform()->SetPosition({x, y, z});
}
void ObjectManager::SetRota(int32_t uuid, float x, float y, float z) {
  if (SceneObject* o = GetObjById(uuid)) o->transform()->SetLocalEulerAngles({x, y, z});
}
void ObjectManager::Rotate(int32_t uuid, float x, float y, float z) {
  if (SceneObject* o = GetObjById(uuid)) {
    Transform* t = o->transform();
    t->SetLocalRotation(t->localRotation() * Quaternion::Euler(x, y, z));
  }
}
void ObjectManager::SetScale(int32_t uuid, float mScale) {
  if (SceneObject* o = GetObjById(uuid)) o->transform()->SetLocalScale({mScale, mScale, mScale});
}
void ObjectManager::SetDetailScale(int32_t uuid, float x, float y, float z) {
  if (SceneObject* o = GetObjById(uuid)) o->transform()->SetLocalScale({x, y, z});
}
void ObjectManager::SetObjLayer(int32_t uuid, int targetLayer, bool isSetChild) {
  SceneObject* o = GetObjById(uuid);
  if (!o) return;
  if (isSetChild) SetLayerDeep(o, targetLayer);
  else o->SetLayer(targetLayer);
}
void ObjectManager::SetObjName(int32_t uuid, const std::string& name) {
  if (SceneObject* o = GetObjById(uuid)) o->SetName(name);
}

SceneObject* ObjectManager::NewObject() { return SceneObject::Create(); }

void ObjectManager::DestroyAll() {
  // Destroying runs the objects' OnDestroy, which may call the manager again: the records
  // are taken out first, so nothing is walked while a callback changes it.
  std::map<int32_t, ObjData> records = std::move(m_ObjectDict);
  m_ObjectDict.clear();
  m_SameNameObjectPools.clear();
  m_WaitRecycleMap.clear();
  m_DestroyQueue.clear();
  m_WaitRecycleTimeSamp.clear();
  m_DestroyTimeList.clear();
  // Nothing pending survives: later delayed recycles are visited again.
  nextTimeSamp = 0;
  m_FreeTimeDestroyList.clear();
  m_delay = 0;
  const Ref<SceneObject> pool = objectPool;
  objectPool.Reset();
  for (auto& [id, data] : records)
    if (SceneObject* o = data.m_obj.Get()) SceneObject::DestroyImmediate(o);
  if (SceneObject* p = pool.Get()) SceneObject::DestroyImmediate(p);
}

void ObjectManager::Unregister(int32_t uuid) {
  auto it = m_ObjectDict.find(uuid);
  if (it == m_ObjectDict.end()) return;
  if (auto pool = m_SameNameObjectPools.find(it->second.TemplatePath); pool != m_SameNameObjectPools.end())
    std::erase(pool->second, uuid);
  m_ObjectDict.erase(it);
}

void ObjectManager::AddToPool(ObjData& data) {
  if (data.inPool) return;
  m_SameNameObjectPools[data.TemplatePath].push_back(data.Uuid);
  data.inPool = true;
}

void ObjectManager::ParentUnderPool(ObjData& data) {
  SceneObject* o = data.m_obj.Get();
  if (o && objectPool) o->SetParent(objectPool.Get(), true);
}

}  // namespace shell
