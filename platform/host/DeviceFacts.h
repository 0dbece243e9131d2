#pragma once
// Device facts beyond SystemInfo: the operating system and the graphics device. The shell
// is headless, so the graphics facts are those of the engine's null device; which
// compressed texture formats the emulated GPU supports is the setting
// "device.textureFormats" (engine format codes, comma separated; none by default). Any thread.
#include <string>

namespace shell {

class DeviceFacts {
 public:
  // "<system> <release>", e.g. "Linux 6.1.0".
  static std::string OperatingSystem();
  static std::string GraphicsDeviceName() { return "Null Device"; }
  static std::string GraphicsDeviceVersion() { return "NULL 1.0 [1.0]"; }
  static bool SupportsInstancing() { return false; }
  static bool SupportsTextureFormat(int engineFormat);
};

}  // namespace shell
