#include "sdk/KiroSDKLog.h"

#include <string>

#include "platform/base/EngineLog.h"

namespace shell::Lumora::SDK {
namespace {
constexpr std::string_view kPrefix = "KiroSDK : ";
constexpr size_t kPiece = 512;

void Write(LogType type, std::string_view message) {
  std::string line(kPrefix);
  line += message;
  EngineLog::Write(type, line);
}
}  // namespace

KiroSDKLog::Level KiroSDKLog::level = KiroSDKLog::Level::Log;

void KiroSDKLog::Log(std::string_view message) {
  if (static_cast<int>(level) <= 1) Write(LogType::Log, message);
}

void KiroSDKLog::LogWarning(std::string_view message) {
  if (static_cast<int>(level) <= 2) Write(LogType::Warning, message);
}

void KiroSDKLog::LogError(std::string_view message) {
  if (static_cast<int>(level) <= 3) Write(LogType::Error, message);
}

void KiroSDKLog::FullLog(std::string_view message) {
  // Pieces are counted in characters (code points), never splitting one.
  size_t start = 0;
  while (start < message.size()) {
    size_t end = start;
    for (size_t chars = 0; end < message.size() && chars < kPiece; ++chars) {
      ++end;
      while (end < message.size() && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) ++end;
    }
    Write(LogType::Log, message.substr(start, end - start));
    start = end;
  }
}

}  // namespace shell::Lumora::SDK
