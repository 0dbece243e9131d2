// Script view of the local notifications (Lumora.SDK.LocalPush).
#include "platform/lua/Lua.h"
#include "telemetry/LocalPush.h"

namespace shell::Lumora::SDK {

namespace {

// notify[key], or T's empty value when the key is missing.
template <class T>
T Field(const lua::LuaTable& t, const char* key) {
  return t.Get<lua::LuaValue>(key).IsNil() ? T{} : t.Get<T>(key);
}

}  // namespace

LUMORA_LUA_BINDING(LocalPush) {
  lua::Class<LocalPush>("LocalPush", "Local notifications; received ones arrive as the event \"ReciveNotify\"")
      .Namespace("Lumora.SDK")
      .Static("Init", &LocalPush::Init, "() Initialise the notification service and listen for received ones")
      .Static("CreatChannel", &LocalPush::CreatChannel, "(channelId) Register a high-importance channel")
      .Static("SendNotify",
              [](const lua::LuaTable& notify) {
                NotifyInfo n;
                n.title = Field<std::string>(notify, "title");
                n.content = Field<std::string>(notify, "content");
                n.channel = Field<std::string>(notify, "channel");
                n.intentData = Field<std::string>(notify, "intentData");
                n.notifyId = Field<int32_t>(notify, "notifyId");
                n.delayTime = Field<double>(notify, "delayTime");
                LocalPush::SendNotify(n);
              },
              "(notify: table) Schedule {title, content, channel, intentData, notifyId, delayTime}")
      .Static("StopAllNotify", &LocalPush::StopAllNotify, "() Cancel every scheduled notification");
}

}  // namespace shell::Lumora::SDK
