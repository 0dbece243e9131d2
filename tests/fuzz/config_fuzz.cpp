// The in-app configuration: "config.json" with its stage sections, the "stage" file and
// "shell.settings". The input is split into the three texts: the first byte gives the
// length of the stage text that follows (0 to 31 bytes; bit 5 sets the player's country to
// "CN"), then config.json up to the first NUL byte, then the settings text. The texts are
// written to an in-app area, the configuration is loaded (a bad config.json is an error
// naming it), and every address query and backup rotation is run over it; the settings
// file is read and every value asked for as each kind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"
#include "tests/fuzz/FuzzFolder.h"

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (EngineLog::SetMuted(true), true);
  (void)quiet;
  if (size == 0) return 0;
  const size_t stageLength = std::min<size_t>(data[0] & 31, size - 1);
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view stage = rest.substr(0, stageLength);
  rest.remove_prefix(stageLength);
  const size_t nul = rest.find('\0');
  const std::string_view config = rest.substr(0, nul);
  const std::string_view settings = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  static const std::filesystem::path app = fuzz::FuzzFolder::WithAreas("config-fuzz");
  fuzz::FuzzFolder::Write(app / "stage", stage);
  fuzz::FuzzFolder::Write(app / "config.json", config);
  fuzz::FuzzFolder::Write(app / "shell.settings", settings);
  GateConfig::Reset();
  GameVersion::Country = (data[0] & 32) ? "CN" : "";
  try {
    GateConfig::LoadFromJson();
  } catch (const std::runtime_error&) {
    return 0;  // "config.json: ..." stops the launch with the reason
  }
  (void)GateConfig::GetStage();
  (void)GateConfig::RawGet("Version");
  for (const char* key : {"Gate", "Hotupdate", "WhiteHotupdate", "ExamineGate", "GameID_Android", "GPStore"})
    (void)GateConfig::GetValue(key);
  (void)GateConfig::DefaultGateHost();
  const size_t hosts = GateConfig::Hosts().size();
  for (size_t i = 0; i < hosts + 2 && i < 64; ++i) {
    (void)GateConfig::GateUrl();
    (void)GateConfig::GateHost();
    GateConfig::UseNextHost();
    GateConfig::UseNextCDN();
    (void)GateConfig::HotUpdateUrl();
  }
  (void)GateConfig::IsProduction();
  (void)GateConfig::IsTaiwan();
  (void)GateConfig::IsDev();
  (void)GateConfig::IsUseBackup();
  GateConfig::Reset();

  Settings::Clear();
  Settings::LoadFile(app / "shell.settings");
  std::map<std::string, std::string, std::less<>> parsed;
  Settings::Parse(settings, parsed);
  const bool loaded = settings.size() <= Settings::kMaxFileBytes;
  for (const auto& [key, value] : parsed) {
    if (loaded && Settings::Get(key) != value) __builtin_trap();
    (void)Settings::GetInt(key, 0);
    (void)Settings::GetDouble(key, 0);
    (void)Settings::GetBool(key, false);
  }
  Settings::Clear();
  return 0;
}
