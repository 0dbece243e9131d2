#pragma once
// The launch-funnel step tracker: each step goes to the gate's event endpoint and to the
// SDK's attribution and analytics channels. Main thread.
#include <string>

#include "telemetry/LossReason.h"

namespace shell {

class LossTrack {
 public:
  // The custom event "custom_loss" keyed by the step's name, then the analytics event
  // named after the step with empty key and values.
  static void Add(LossReason reason, const std::string& value);
  static void AddEvent(const std::string& category, const std::string& stepId, const std::string& stepValue);
};

}  // namespace shell
