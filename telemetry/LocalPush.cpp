#include "telemetry/LocalPush.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "engine/XLuaEvent.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Format.h"
#include "platform/notify/NotificationService.h"

namespace shell::Lumora::SDK {
namespace {

int g_subscription = 0;

void OnReceived(int32_t id, const std::string& intentData) {
  EngineLog::Write(LogType::Log, FormatText("LocalPush received notification id={0}, intentData={1}", id, intentData));
  // A failing script handler must not break the frame that delivers the notification.
  try {
    XLuaEvent::Raise(LocalPush::kReceiveEvent, intentData);
  } catch (const std::exception& e) {
    EngineLog::Write(LogType::Error, std::string("ReciveNotify handler failed: ") + e.what());
  }
}

}  // namespace

void LocalPush::Init() {
  NotificationService::Initialize();
  RegisteEvent();
}

void LocalPush::RegisteEvent() {
  if (g_subscription == 0) g_subscription = NotificationService::Subscribe(&OnReceived);
}

void LocalPush::UnRegisteEvent() {
  if (g_subscription != 0) NotificationService::Unsubscribe(g_subscription);
  g_subscription = 0;
}

void LocalPush::CreatChannel(const std::string& channelId) {
  NotificationService::RegisterChannel(
      {channelId, "Importance Channel", "Push importance message!", NotificationImportance::High});
}

void LocalPush::SendNotify(const NotifyInfo& notify) {
  try {
    double fire = static_cast<double>(NotificationService::WallNowMs()) + notify.delayTime * 1000.0;
    if (!std::isfinite(fire) || fire < 0 || fire > static_cast<double>(NotificationService::kMaxFireTimeMs))
      throw std::out_of_range("the delay puts the fire time outside the representable dates");
    LocalNotification n;
    n.id = notify.notifyId;
    n.channel = notify.channel;
    n.title = notify.title;
    n.text = notify.content;
    n.fireTimeMs = static_cast<int64_t>(std::llround(fire));
    n.smallIcon = "notify_icon_small";
    n.largeIcon = "notify_icon_big";
    n.intentData = notify.intentData;
    NotificationService::Schedule(n);
  } catch (const std::exception& e) {
    EngineLog::Write(LogType::Error,
                     FormatText("ArgumentOutOfRangeException,title={0}, content{1},delayTime={2}", notify.title,
                                notify.content, notify.delayTime) +
                         "\n" + e.what());
  }
}

void LocalPush::StopAllNotify() { NotificationService::CancelAll(); }

}  // namespace shell::Lumora::SDK
