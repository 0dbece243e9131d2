#include "telemetry/LossTrack.h"

#include "sdk/InitSdk.h"
#include "sdk/KiroSdkTool.h"

namespace shell {

void LossTrack::Add(LossReason reason, const std::string& value) {
  std::string name(LossReasonName(reason));
  Lumora::InitSdk::TrackGameEvent("custom_loss", name, value, "", "");
  Lumora::SDK::KiroSdkTool::AFEventAndFirebaseEvent(name, "", "");
}

void LossTrack::AddEvent(const std::string& category, const std::string& stepId, const std::string& stepValue) {
  Lumora::InitSdk::TrackGameEvent(category, stepId, stepValue, "", "");
}

}  // namespace shell
