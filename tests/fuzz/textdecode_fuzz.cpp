// Decoders that take outside text and bytes: version numbers, version comparison, Base64,
// gunzip, GBK limits, emoji filtering, placeholders and the area-path rule.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/Version.h"
#include "engine/Util.h"
#include "platform/base/EngineLog.h"
#include "resources/FileTool.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (shell::EngineLog::SetMuted(true), true);
  (void)quiet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  shell::Version v(text);
  (void)(v < shell::Version("1.0.0"));
  size_t half = text.size() / 2;
  try {
    (void)shell::ResMgr::IsBiggerThan(text.substr(0, half), text.substr(half));
  } catch (const std::exception&) {
  }
  try {
    (void)shell::Util::FromBase64String(text);
  } catch (const std::invalid_argument&) {
  }
  try {
    (void)shell::Lumora::Utils::FileTool::GetImgData(text, "fuzz");
  } catch (const std::invalid_argument&) {
  }
  try {
    (void)shell::Util::UnzipBytes(std::span<const uint8_t>(data, size));
  } catch (const std::runtime_error&) {
  }
  (void)shell::Util::GetStringByLimit(text, static_cast<int>(size % 17));
  (void)shell::Util::ClearEmoji(text);
  (void)shell::Util::SinglePattern(text);
  (void)shell::KResourceModule::IsAreaRelative(text);
  return 0;
}
