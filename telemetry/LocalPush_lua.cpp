// Script view of the local notifications (Lumora.SDK.LocalPush).
#include "platform/lua/Lua.h"
#include "telemetry/LocalPush.h"

namespace shell::Lumora::SDK {

LUMORA_LUA_BINDING(LocalPush) {
  lua::Class<LocalPush>("LocalPush", "Local notifications; received ones arrive as the event \"ReciveNotify\"")
      .Namespace("Lumora.SDK")
      .Static("Init", &LocalPush::Init, "() Initialise the notification service and listen for received ones")
      .Static("CreatChannel", &LocalPush::CreatChannel, "(channelId) Register a high-importance channel")
      .Static("SendNotify",
              [](const lua::LuaTable& notify) {
                NotifyInfo n;
                n.title = notify.Get<std::string>("title");
                n.content = notify.Get<std::string>("content");
                n.channel = notify.Get<std::string>("channel");
                n.intentData = notify.Get<std::string>("intentData");
                n.notifyId = notify.Get<int32_t>("notifyId");
                n.delayTime = notify.Get<double>("delayTime");
                LocalPush::SendNotify(n);
              },
              "(notify: table) Schedule {title, content, channel, intentData, notifyId, delayTime}")
      .Static("StopAllNotify", &LocalPush::StopAllNotify, "() Cancel every scheduled notification");
}

}  // namespace shell::Lumora::SDK
