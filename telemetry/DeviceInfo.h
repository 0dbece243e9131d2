#pragma once
// Device facts and a few stored device settings for the scripts: identifier, model,
// operating system, memory, graphics, network type, public address (setting
// "device.publicIpEchoUrl": an HTTPS service answering with the caller's address as
// plain text) and ping. The network probes run as tasks on the task host (the launcher
// sets it; without one a host object is made on first use). Main thread.
#include <cstdint>
#include <string>

#include "platform/scene/Component.h"

namespace shell {

class DeviceInfo {
 public:
  static inline std::string FcmToken, Region, Alpha2;
  static inline int64_t TimeStamp = 0;
  static inline std::string PublicIp;
  static inline int32_t DeviceLevel = 0;
  static inline int32_t DelayTime = 0;
  static inline bool IsNewPing = false;
  static inline int32_t GpuLevel = 1;
  static inline std::string CurLan = "en";
  static inline int32_t Top = 0, Bottom = 0;
  static inline bool UseBlackArea = true;

  static constexpr const char* kMirrorAppId = "com.omnilumora.mirror";

  // The device identifier of the SDK facade.
  static std::string GetUdid();
  static std::string GetDevice();
  static std::string GetOS() { return "Android"; }
  // The Java static field RELEASE of android.os.Build$VERSION ("" without a JVM).
  static std::string GetOsVersion();
  static int32_t GetMemorySize();
  static std::string GetGraphicsDeviceName();
  static std::string GetGlesVersion();
  static bool IsSupportGpuInstancing();
  // All six ASTC block sizes (engine texture formats 48 to 53).
  static bool IsSupportASTC();
  // "WIFI", "3G" or "NONE".
  static std::string GetNetWorkType();
  static std::string GetLocalLanguage();
  static void SetLanguage(const std::string& name) { CurLan = name; }
  static void SetDeviceLevel(int32_t level) { DeviceLevel = level; }
  static int32_t GetDeviceLevel() { return DeviceLevel; }
  static void SetGpuLevel(int32_t level) { GpuLevel = level; }
  static int32_t GetGpuLevel() { return GpuLevel; }
  static std::string GetPublicIp() { return PublicIp; }
  // GET of the echo service; PublicIp = the answer without "\n". A failed request keeps
  // the previous value.
  static void CheckIp();
  // ICMP ping; DelayTime = the round trip in ms once done (-1 when it failed).
  static void SendPing(const std::string& ip);
  static int32_t GetDelayTime() { return DelayTime; }
  static void OpenUrl(const std::string& url);
  static void OpenCSLog();
  static void CloseCSLog();
  // The application identifier is the setting "app.identifier".
  static bool IsMirrorApp();
  static int32_t CodeVersion() { return 117; }

  // Where the probes' tasks run.
  static void SetTaskHost(Component* host);
};

}  // namespace shell
