#pragma once
// The device's local-notification service, desktop host. Scheduled notifications are kept in
// a SQLite file in the document area ("notifications.db"), so they outlive the process; while
// the shell runs, each frame fires the ones whose time has come (oldest fire time first, then
// in scheduling order), hands them to the subscribers and shows them through the desktop's
// notifier program ("notify-send") when one is installed. Fire times are absolute wall-clock
// times (Unix milliseconds), so they keep their meaning across restarts. A notification whose time
// passed while the shell was not running fires at the first frame after Initialize.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shell {

enum class NotificationImportance { None = 0, Min = 1, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  NotificationImportance importance = NotificationImportance::Default;
};

struct LocalNotification {
  int32_t id = 0;
  std::string channel;
  std::string title;
  std::string text;
  int64_t fireTimeMs = 0;  // Unix milliseconds (wall clock)
  std::string smallIcon;
  std::string largeIcon;
  std::string intentData;
};

class NotificationService {
 public:
  // Latest fire time accepted: the end of the year 9999.
  static constexpr int64_t kMaxFireTimeMs = 253402300799999;

  // Opens the store in the current document area (once per area; a later call with the
  // same area only re-attaches the frame hook to the current engine). False, with an error
  // logged, when the store cannot be opened; notifications then live in memory only.
  static bool Initialize();
  // Closes the store; scheduled notifications stay on disk. Subscriptions are kept.
  static void Shutdown();

  static void RegisterChannel(const NotificationChannel& channel);
  static std::vector<NotificationChannel> Channels();
  // Schedules `n`, replacing a scheduled notification with the same id. Throws
  // std::out_of_range for a fire time outside 0 .. kMaxFireTimeMs; nothing is scheduled then.
  static void Schedule(const LocalNotification& n);
  static void CancelAll();
  // Scheduled notifications, in firing order.
  static std::vector<LocalNotification> Pending();

  // The callback for a received notification: its id and intent data.
  using Received = std::function<void(int32_t id, const std::string& intentData)>;
  static int Subscribe(Received handler);
  static void Unsubscribe(int token);

  // Fires every notification due now. The frame hook calls it each frame.
  static void Poll();

  // Wall clock in Unix milliseconds: by default the system time when the current engine was
  // first seen, advanced by that engine's clock; a set clock replaces it (null restores it).
  static void SetWallClock(std::function<int64_t()> nowMs);
  static int64_t WallNowMs();
  // The desktop notifier program, looked up on PATH unless it names a path; empty: none.
  static void SetNotifierProgram(std::string program);
};

}  // namespace shell
