#include "sdk/KiroSDKLog.h"

#include <string>

#include "engine/Log.h"
#include "sdk/SecretMask.h"

namespace shell::Lumora::SDK {
namespace {
constexpr std::string_view kPrefix = "KiroSDK : ";
constexpr size_t kPiece = 512;

std::string Line(std::string_view message) {
  std::string line(kPrefix);
  line += message;
  return line;
}

bool Allows(KiroSDKLog::Level kind) { return static_cast<int>(KiroSDKLog::level.load()) <= static_cast<int>(kind); }
}  // namespace

void KiroSDKLog::Log(std::string_view message) {
  if (Allows(Level::Log)) shell::Log::Debug(Line(message));
}

void KiroSDKLog::LogWarning(std::string_view message) {
  if (Allows(Level::Warning)) shell::Log::Warning(Line(MaskSecrets(message)));
}

void KiroSDKLog::LogError(std::string_view message) {
  if (Allows(Level::Error)) shell::Log::Error(Line(MaskSecrets(message)));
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
    shell::Log::Debug(Line(message.substr(start, end - start)));
    start = end;
  }
}

}  // namespace shell::Lumora::SDK
