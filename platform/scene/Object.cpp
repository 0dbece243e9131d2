#include "platform/scene/Object.h"

#include <vector>

namespace shell {
namespace {
struct Slot {
  Object* object = nullptr;
  uint32_t generation = 1;
};
struct Registry {
  std::vector<Slot> slots{Slot{}};  // slot 0 is never used
  std::vector<uint32_t> freeList;
  size_t live = 0;
  int32_t nextInstanceId = 1;
};
// Never destroyed: objects owned by other statics (singletons torn down by exit handlers,
// whatever their construction order) still find their slots while they go.
Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}
}  // namespace

Object::Object() {
  Registry& r = Reg();
  uint32_t index;
  if (!r.freeList.empty()) {
    index = r.freeList.back();
    r.freeList.pop_back();
  } else {
    index = static_cast<uint32_t>(r.slots.size());
    r.slots.push_back({});
  }
  r.slots[index].object = this;
  handle_ = {index, r.slots[index].generation};
  instanceId_ = r.nextInstanceId++;
  ++r.live;
}

Object::~Object() {
  Registry& r = Reg();
  Slot& s = r.slots[handle_.index];
  s.object = nullptr;
  ++s.generation;
  r.freeList.push_back(handle_.index);
  --r.live;
}

Object* Object::Resolve(ObjectHandle h) {
  Registry& r = Reg();
  if (h.index == 0 || h.index >= r.slots.size()) return nullptr;
  const Slot& s = r.slots[h.index];
  return s.generation == h.generation ? s.object : nullptr;
}

size_t Object::LiveCount() { return Reg().live; }

}  // namespace shell
