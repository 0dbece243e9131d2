#pragma once
// The dot-log reporter: numbered milestones posted to the gate's "/sulog/dotlog" with a
// salted MD5 token (the salt is the deployment setting "telemetry.dotLogSalt", never
// logged), tagged as a new or an old user; and the network-step reporter, which sends each
// step once per process as a rich analytics event in production-like stages. Main thread.
#include <cstdint>
#include <string>

namespace shell {

class AnalyzeReport {
 public:
  static constexpr int32_t kOldUserTag = 20002;

  // TrackLoss(id, the milestone's name).
  static void TrackLoss(int32_t id);
  // Ignores ids above 20002; a new user's report stores the id as the user tag.
  static void TrackLoss(int32_t id, const std::string& name);
  static void RawSend(int32_t stepType, const std::string& value, const std::string& stepId);
  static void TrackNetState(const std::string& stepName, const std::string& faildUrl,
                            const std::string& failedURLParameter, int32_t failedCode, const std::string& failedDesc);
  // Stage exactly "Product" or "Master", or the mirror build.
  static bool NeedTrack();

  // The dot-log body for `time` (members in the order they are sent).
  static std::string DotLogBody(int64_t time, int32_t stepType, const std::string& value, const std::string& stepId);
  // The network-step body (members in the order they are sent).
  static std::string NetStateBody(const std::string& stepName, const std::string& faildUrl,
                                  const std::string& failedURLParameter, int32_t failedCode,
                                  const std::string& failedDesc);
};

}  // namespace shell
