#include "platform/web/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <atomic>

#include "platform/base/Settings.h"

namespace shell {

namespace {
std::atomic<int> g_override{-1};

NetworkReachability Probe() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool up = false;
  for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
    if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING)) continue;
    up = i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6;
  }
  freeifaddrs(list);
  return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}
}  // namespace

NetworkReachability Reachability::internetReachability() {
  const int forced = g_override.load();
  if (forced >= 0) return static_cast<NetworkReachability>(forced);
  const std::string setting = Settings::Get(kSetting);
  if (setting == "none") return NetworkReachability::NotReachable;
  if (setting == "carrier") return NetworkReachability::ReachableViaCarrierDataNetwork;
  if (setting == "lan") return NetworkReachability::ReachableViaLocalAreaNetwork;
  return Probe();
}

void Reachability::SetOverride(std::optional<NetworkReachability> value) {
  g_override.store(value ? static_cast<int>(*value) : -1);
}

}  // namespace shell
