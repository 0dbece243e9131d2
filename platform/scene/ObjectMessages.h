#pragma once
// Object messages: (scene-object name, method name, one text) sent from any thread — the
// host's Java side sends them through the Java bridge — and delivered on the main thread to
// the component methods registered under that method name on the first active scene
// object of that name, as the engine does for its host messages.
//
//   ObjectMessages::AddReceiver(this, "KiroNativeBack", [this](const std::string& s) { KiroNativeBack(s); });
//   ObjectMessages::Post("LumoraSDKEventHandler", "KiroNativeBack", json);   // any thread
//
// Messages wait in a FIFO until delivered; an ObjectMessages::Pump on the engine delivers
// them once per frame (before tasks), or Deliver() does so directly.
#include <functional>
#include <string>
#include <string_view>

namespace shell {

class Component;
class Engine;

class ObjectMessages {
 public:
  using Handler = std::function<void(const std::string& text)>;

  // Queues a message. Any thread.
  static void Post(std::string objectName, std::string methodName, std::string text);

  // Registers `handler` as the method `methodName` of `target` (replacing an earlier one of
  // that name). Registrations end when the component is destroyed. Main thread.
  static void AddReceiver(Component* target, std::string methodName, Handler handler);
  static void RemoveReceivers(Component* target);

  // Delivers every queued message in order; returns how many were taken. A message whose
  // object or method is not found is logged and dropped. Messages posted while delivering
  // wait for the next call. Main thread.
  static size_t Deliver();
  // Queued messages (for diagnostics). Any thread.
  static size_t Pending();
  // Drops queued messages and registrations. Main thread.
  static void Reset();

  // Delivers the queue once per frame of `engine` while it lives.
  class Pump {
   public:
    explicit Pump(Engine& engine);
    ~Pump();
    Pump(const Pump&) = delete;
    Pump& operator=(const Pump&) = delete;

   private:
    Engine& engine_;
    int hook_;
  };
};

}  // namespace shell
