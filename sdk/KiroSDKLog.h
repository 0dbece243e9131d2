#pragma once
// The SDK's leveled log helper: lines prefixed "KiroSDK : " through the logging facade, so
// its level and the production filter apply (debug lines never reach a production log).
// Warnings and errors have credentials masked. Any thread.
#include <atomic>
#include <string_view>

namespace shell::Lumora::SDK {

class KiroSDKLog {
 public:
  enum class Level { None = 0, Log = 1, Warning = 2, Error = 3 };
  // Lines of a kind are written while the level is at most that kind; initially Log.
  static inline std::atomic<Level> level{Level::Log};
  static void SetLevel(Level l) { level.store(l); }
  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  // Writes the message in pieces of at most 512 characters, one debug line each, whatever the level.
  static void FullLog(std::string_view message);
};

}  // namespace shell::Lumora::SDK
