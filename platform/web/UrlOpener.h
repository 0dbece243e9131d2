#pragma once
// Opens an address with the system's handler. The desktop host passes it as one argument
// to the command of the setting "platform.openUrlCommand" (for example xdg-open); without
// that setting the address is only remembered. Addresses starting with '-' are refused, so
// they cannot act as options of the command. Main thread.
#include <string>
#include <string_view>

namespace shell {

class UrlOpener {
 public:
  // Returns false when the address was refused or the command could not be started.
  static bool Open(std::string_view url);
  // The last address handed to the system ("" when none).
  static std::string LastOpened();
};

}  // namespace shell
