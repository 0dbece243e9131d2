// Script view of the funnel trackers and their vocabulary.
#include "platform/lua/Lua.h"
#include "telemetry/AnalyzeReport.h"
#include "telemetry/LossReason.h"
#include "telemetry/LossTrack.h"

namespace shell {

LUMORA_LUA_BINDING(LossTrack) {
  {
    lua::Enum<LossReason> e("LossReason", "Launch-funnel steps (sent by name)");
    for (int32_t i = 0; i <= static_cast<int32_t>(LossReason::recommend_gate); ++i)
      e.Value(LossReasonName(static_cast<LossReason>(i)), static_cast<LossReason>(i));
  }
  {
    lua::Enum<UserEventKey> e("UserEventKey", "Dot-log milestones");
    for (int32_t id : {1001, 2001, 2002, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 4001, 4002, 4003, 4004,
                       4005, 4006, 5001, 5002, 6001, 6002, 6003, 6004, 6005, 6006, 7001, 7002, 20002})
      e.Value(*UserEventKeyName(id), static_cast<UserEventKey>(id));
  }
  lua::Enum<ActionType>("ActionType")
      .Value("LOSS", ActionType::LOSS)
      .Value("CHECKUI", ActionType::CHECKUI)
      .Value("NOVICE", ActionType::NOVICE)
      .Value("REGISTER", ActionType::REGISTER)
      .Value("OPENGL", ActionType::OPENGL)
      .Value("AB_TEST", ActionType::AB_TEST);
  lua::Enum<EventChannel>("EventChannel")
      .Value("AppsFlyer", EventChannel::AppsFlyer)
      .Value("Firebase", EventChannel::Firebase)
      .Value("Other", EventChannel::Other);
  lua::Class<NetStepName>("NetStepName", "Network-step names")
      .Constant("CHECK_UPDATE_BEGIN", NetStepName::CHECK_UPDATE_BEGIN)
      .Constant("CHECK_UPDATE_FAIL", NetStepName::CHECK_UPDATE_FAIL)
      .Constant("CHECK_UPDATE_END", NetStepName::CHECK_UPDATE_END)
      .Constant("RESOURCE_UPDATE_BEGIN", NetStepName::RESOURCE_UPDATE_BEGIN)
      .Constant("RESOURCE_UPDATE_FAIL", NetStepName::RESOURCE_UPDATE_FAIL)
      .Constant("RESOURCE_UPDATE_END", NetStepName::RESOURCE_UPDATE_END)
      .Constant("TCP_DISCONNECT", NetStepName::TCP_DISCONNECT);

  lua::Class<LossTrack>("LossTrack", "The launch-funnel step tracker")
      .Static("Add", &LossTrack::Add, "(reason, value) To the gate's event endpoint and the analytics channels")
      .Static("AddEvent", &LossTrack::AddEvent, "(category, stepId, stepValue) A custom event to the gate");
  lua::Class<AnalyzeReport>("AnalyzeReport", "The dot-log and network-step reporters")
      .Static("RawSend", &AnalyzeReport::RawSend, "(stepType, value, stepId) One dot-log post")
      .Static("TrackLoss", [](int32_t id) { AnalyzeReport::TrackLoss(id); }, "(id) A milestone as a new or old user")
      .Static("TrackLoss", [](int32_t id, const std::string& name) { AnalyzeReport::TrackLoss(id, name); }, "(id, name)")
      .Static("TrackNetState", &AnalyzeReport::TrackNetState,
              "(stepName, faildUrl, failedURLParameter, failedCode, failedDesc) Once per process, production-like stages")
      .Static("NeedTrack", &AnalyzeReport::NeedTrack);
}

}  // namespace shell
