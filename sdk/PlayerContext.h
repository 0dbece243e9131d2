#pragma once
// The player context the SDK passes on with role updates (account, role, server, name).
// The SDK does not own it: the crash and funnel reporters keep it, and install the source
// that reads it. Main thread only.
#include <functional>
#include <string>

namespace shell::Lumora::SDK {

struct PlayerContext {
  std::string accountId;
  std::string roleId;
  std::string serverId = "-1";
  std::string userName;
};

class PlayerContextSource {
 public:
  // Installs the function that reads the current context (replacing any earlier one).
  static void Set(std::function<PlayerContext()> source) { Source() = std::move(source); }
  // The current context; the defaults (no account, server "-1") when no source is installed.
  static PlayerContext Get() { return Source() ? Source()() : PlayerContext{}; }

 private:
  static std::function<PlayerContext()>& Source() {
    static std::function<PlayerContext()> source;
    return source;
  }
};

}  // namespace shell::Lumora::SDK
