#include "platform/host/DeviceFacts.h"

#include <sys/utsname.h>

#include <cctype>

#include "platform/base/Settings.h"

namespace shell {

std::string DeviceFacts::OperatingSystem() {
  utsname u{};
  if (uname(&u) != 0) return "Unknown";
  return std::string(u.sysname) + " " + u.release;
}

bool DeviceFacts::SupportsTextureFormat(int engineFormat) {
  const std::string list = Settings::Get("device.textureFormats");
  const std::string want = std::to_string(engineFormat);
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    std::erase_if(item, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (item == want) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace shell
