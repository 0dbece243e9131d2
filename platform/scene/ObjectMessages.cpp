#include "platform/scene/ObjectMessages.h"

#include <deque>
#include <mutex>
#include <vector>

#include "platform/base/EngineLog.h"
#include "platform/base/Format.h"
#include "platform/scene/Component.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"

namespace shell {
namespace {

struct Message {
  std::string object, method, text;
};

struct Receiver {
  Ref<Component> target;
  std::string method;
  ObjectMessages::Handler handler;
};

// Java threads may post while the process exits: the queue is never destroyed.
std::mutex& g_queueMutex = *new std::mutex;
std::deque<Message>& g_queue = *new std::deque<Message>;
std::vector<Receiver> g_receivers;  // main thread only

void DropDead() {
  std::erase_if(g_receivers, [](const Receiver& r) { return !r.target || r.target->IsDestroying(); });
}

void DeliverOne(const Message& m) {
  DropDead();
  // The first active object of that name that has receivers, as a by-name lookup finds one object.
  SceneObject* object = nullptr;
  for (auto& r : g_receivers) {
    SceneObject* o = r.target->sceneObject();
    if (o && o->name() == m.object && o->activeInHierarchy()) {
      object = o;
      break;
    }
  }
  if (!object) {
    EngineLog::Write(LogType::Warning, FormatText("SendMessage: object {0} not found!", m.object));
    return;
  }
  // Handlers may add or remove receivers: call copies, in registration order.
  std::vector<std::pair<Ref<Component>, ObjectMessages::Handler>> calls;
  for (auto& r : g_receivers)
    if (r.method == m.method && r.target->sceneObject() == object && r.target->enabled())
      calls.emplace_back(r.target, r.handler);
  if (calls.empty()) {
    EngineLog::Write(LogType::Warning, FormatText("SendMessage: method {0} of object {1} not found!", m.method, m.object));
    return;
  }
  for (auto& [target, call] : calls)
    if (target && !target->IsDestroying()) call(m.text);
}

}  // namespace

void ObjectMessages::Post(std::string objectName, std::string methodName, std::string text) {
  std::lock_guard lock(g_queueMutex);
  g_queue.push_back({std::move(objectName), std::move(methodName), std::move(text)});
}

void ObjectMessages::AddReceiver(Component* target, std::string methodName, Handler handler) {
  if (!target) throw std::invalid_argument("ObjectMessages::AddReceiver: target is null");
  for (auto& r : g_receivers)
    if (r.target.Get() == target && r.method == methodName) {
      r.handler = std::move(handler);
      return;
    }
  g_receivers.push_back({Ref<Component>(target), std::move(methodName), std::move(handler)});
}

void ObjectMessages::RemoveReceivers(Component* target) {
  std::erase_if(g_receivers, [target](const Receiver& r) { return r.target.Get() == target; });
}

size_t ObjectMessages::Deliver() {
  std::deque<Message> batch;
  {
    std::lock_guard lock(g_queueMutex);
    batch.swap(g_queue);
  }
  for (auto& m : batch) {
    try {
      DeliverOne(m);
    } catch (const std::exception& e) {
      // A failing handler fails its own message only, as a failed message call does.
      EngineLog::Write(LogType::Exception, FormatText("SendMessage {0}.{1} failed: {2}", m.object, m.method, e.what()));
    }
  }
  return batch.size();
}

size_t ObjectMessages::Pending() {
  std::lock_guard lock(g_queueMutex);
  return g_queue.size();
}

void ObjectMessages::Reset() {
  {
    std::lock_guard lock(g_queueMutex);
    g_queue.clear();
  }
  g_receivers.clear();
}

ObjectMessages::Pump::Pump(Engine& engine)
    : engine_(engine), hook_(engine.AddFrameHook(Engine::HookPhase::PreTasks, [] { ObjectMessages::Deliver(); })) {}

ObjectMessages::Pump::~Pump() { engine_.RemoveFrameHook(hook_); }

}  // namespace shell
