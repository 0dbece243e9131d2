#pragma once
// Internet reachability as the platform reports it. The desktop host reports a local-area
// network while any interface other than loopback is up with an address; the setting
// "platform.reachability" ("none", "carrier", "lan") or SetOverride replaces the probe.
#include <optional>

namespace shell {

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

class Reachability {
 public:
  static constexpr const char* kSetting = "platform.reachability";
  // Main thread.
  static NetworkReachability internetReachability();
  static void SetOverride(std::optional<NetworkReachability> value);
};

}  // namespace shell
