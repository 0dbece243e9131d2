#pragma once
// Facts about the device the shell runs on, read from the host's real interfaces: memory,
// model, operating system, system language, network reachability. The shell is headless, so
// the graphics facts are those of the engine's null device; which compressed texture
// formats the emulated GPU supports is the setting "device.textureFormats" (engine format
// codes, comma separated; none by default). Any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One network interface as the reachability test sees it.
struct NetworkInterfaceInfo {
  std::string name;
  bool up = false;          // administratively up and running
  bool loopback = false;
  bool hasAddress = false;  // carries an IPv4 or a global IPv6 address
  bool cellular = false;    // a carrier (mobile broadband) link
};

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

class DeviceFacts {
 public:
  // Total system memory in megabytes.
  static int64_t SystemMemoryMB();
  // Device model: the machine's product name when the firmware tells it, else the CPU architecture.
  static std::string DeviceModel();
  // "<system> <release>", e.g. "Linux 6.1.0".
  static std::string OperatingSystem();
  // The system language's enumeration name ("English", "ChineseSimplified", "Unknown"),
  // from LC_ALL / LC_MESSAGES / LANG.
  static std::string SystemLanguage();
  // Language name for a locale text such as "zh_CN.UTF-8" or "pt-BR".
  static std::string LanguageFromLocale(std::string_view locale);

  static std::string GraphicsDeviceName() { return "Null Device"; }
  static std::string GraphicsDeviceVersion() { return "NULL 1.0 [1.0]"; }
  static bool SupportsInstancing() { return false; }
  static bool SupportsTextureFormat(int engineFormat);

  // The host's interfaces now (getifaddrs) and the reachability they give.
  static std::vector<NetworkInterfaceInfo> Interfaces();
  static NetworkReachability Reachability();
  // Reachability of a set of interfaces: a running non-loopback interface with an address
  // gives the local-area network unless every such interface is a carrier link.
  static NetworkReachability Classify(const std::vector<NetworkInterfaceInfo>& interfaces);
};

}  // namespace shell
