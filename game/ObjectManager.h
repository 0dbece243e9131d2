#pragma once
// Pooled scene objects named by integer ids: instances of object templates are handed out,
// changed by id, recycled into per-template pools (at once or after a delay) and destroyed a
// fixed time after they were pooled, at most DestoryCount per pass. The scripts drive its
// clock through OnUpdate. Main thread only.
//
// A reused object is spared by the destruction scheduled at an earlier recycle: only the
// destruction of its latest recycle applies, and only while it is still unused.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Object.h"
#include "platform/scene/SceneObject.h"

namespace shell {

class Component;
class Transform;

struct ObjData {
  int32_t Uuid = 0;
  std::string TemplatePath;
  bool RemoveAtParent = false;
  Ref<SceneObject> m_obj;
  int32_t RecycleTimeSamp = 0;
  bool isUsed = false;
  int32_t destroyDue = 0;  // due time of the destruction that applies (0: none)
  bool inPool = false;     // listed in its template's pool
};

class ObjectManager {
 public:
  static constexpr int DestoryCount = 60;
  static constexpr int DestoryDelay = 8;

  static ObjectManager& Instance();

  void Init();
  // The oldest pooled instance of the template (activated), else a new instance; 0 when
  // the template cannot be instantiated.
  int32_t CreateOrGetObj(std::string_view templatePath);
  void RecycleObj(int32_t uuid, int32_t timeStamp, bool isWithOutParent);
  void RecycleObjWithOutParent(int32_t uuid, int32_t timeStamp) { RecycleObj(uuid, timeStamp, true); }
  void ImmediatelyDestroy(int32_t uuid);
  void MoveOneToPool(int32_t objId);
  void MoveToPool();
  void OnUpdate(float dt);
  ObjData* GetObjData(int32_t uuid);
  SceneObject* GetObjById(int32_t uuid);
  template <class T>
  T* GetComponent(int32_t uuid) {
    SceneObject* o = FindForComponent(uuid);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // The object for a component lookup; logs "没有找到该对象" when it is gone.
  SceneObject* FindForComponent(int32_t uuid);
  // The child at `childName` (a path) of the object, or null.
  SceneObject* FindChild(int32_t uuid, std::string_view childName);
  void SetParentById(int32_t uuid, int32_t parentId);
  void SetParent(int32_t uuid, Transform* parentTrans);
  void SetActive(int32_t uuid, bool active);
  void SetLocalPos(int32_t uuid, float x, float y, float z);
  void SetPos(int32_t uuid, float x, float y, float z);
  void SetRota(int32_t uuid, float x, float y, float z);
  void Rotate(int32_t uuid, float x, float y, float z);
  void SetScale(int32_t uuid, float mScale);
  void SetDetailScale(int32_t uuid, float x, float y, float z);
  void SetObjLayer(int32_t uuid, int targetLayer, bool isSetChild);
  void SetObjName(int32_t uuid, const std::string& name);
  SceneObject* NewObject();
  // Destroys every managed object now and forgets every pool and schedule.
  void DestroyAll();

  // State, readable for tools and tests.
  std::map<int32_t, ObjData> m_ObjectDict;
  std::map<std::string, std::deque<int32_t>, std::less<>> m_SameNameObjectPools;
  std::map<int32_t, std::vector<int32_t>> m_WaitRecycleMap;
  std::vector<int32_t> m_WaitRecycleTimeSamp;
  int32_t nextTimeSamp = 0;
  std::map<int32_t, std::vector<int32_t>> m_DestroyQueue;
  std::vector<int32_t> m_DestroyTimeList;
  std::deque<int32_t> m_FreeTimeDestroyList;
  Ref<SceneObject> objectPool;
  Vector3 m_RecyclePos{10000, 10000, 10000};
  float m_delay = 0;

 private:
  ObjectManager() = default;
  // The live scene object of a record, or null (no record, or its object was destroyed).
  SceneObject* Live(int32_t uuid);
  void DestroyPass();
  void Unregister(int32_t uuid);
  void AddToPool(ObjData& data);
  void ParentUnderPool(ObjData& data);
  void DestroyIfDue(int32_t uuid, int32_t due);
};

// A stack of reusable elements with optional get and release actions.
template <class T>
class ObjectPool {
 public:
  using Action = std::function<void(T&)>;
  explicit ObjectPool(Action onGet = {}, Action onRelease = {}) : onGet_(std::move(onGet)), onRelease_(std::move(onRelease)) {}

  int countAll = 0;  // elements made for this pool; kept by its owner
  int countActive() const { return countAll - countInactive(); }
  int countInactive() const { return static_cast<int>(stack_.size()); }

  // The most recently released element; the pool must not be empty.
  T Get() {
    if (stack_.empty()) throw std::logic_error("ObjectPool.Get on an empty pool");
    T element = std::move(stack_.back());
    stack_.pop_back();
    if (onGet_) onGet_(element);
    return element;
  }
  void Release(T element);

 private:
  Action onGet_, onRelease_;
  std::vector<T> stack_;
};

void LogPoolDoubleRelease();

// An element released twice in a row is logged and not pushed again, so Get never hands
// one element out twice.
template <class T>
void ObjectPool<T>::Release(T element) {
  if (!stack_.empty() && stack_.back() == element) {
    LogPoolDoubleRelease();
    return;
  }
  if (onRelease_) onRelease_(element);
  stack_.push_back(std::move(element));
}

}  // namespace shell
