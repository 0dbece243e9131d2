#pragma once
// Local notifications for the scripts: a thin layer over the device's notification service.
// Scripts schedule notifications and hear of each one received while the game runs as the
// bus event "ReciveNotify" with its intent data. Static; main thread.
#include <cstdint>
#include <string>

namespace shell::Lumora::SDK {

// One notification as a script describes it.
struct NotifyInfo {
  std::string title;
  std::string content;
  std::string channel;
  std::string intentData;
  int32_t notifyId = 0;
  double delayTime = 0;  // seconds from now
};

class LocalPush {
 public:
  static constexpr const char* kReceiveEvent = "ReciveNotify";

  // Initialises the notification service, then RegisteEvent().
  static void Init();
  // Subscribes / unsubscribes the received-notification handler (once at most).
  static void RegisteEvent();
  static void UnRegisteEvent();
  // Registers channel `channelId` ("Importance Channel", high importance).
  static void CreatChannel(const std::string& channelId);
  // Schedules one notification; a notification with the same id is replaced. Errors are
  // logged and nothing is scheduled.
  static void SendNotify(const NotifyInfo& notify);
  static void StopAllNotify();
};

}  // namespace shell::Lumora::SDK
