#pragma once
// Which server addresses to use: the stage's section of the in-app "config.json" (stage
// named by the in-app "stage" file), the rotation through backup gates and backup content
// servers, and the player's country preference "__my_country". Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

class GateConfig {
 public:
  static inline std::string Stage;
  static inline bool useBackup = false;
  static inline int32_t backupGateIdx = 0;
  static inline int32_t backupCDNIdx = 0;
  static inline std::string backupGate;

  static const std::string& BuildStage() { return buildStage; }
  static void SetBuildStage(std::string stage) { buildStage = std::move(stage); }

  // Loads the stage from the in-app "stage" file while Stage is empty.
  static std::string GetStage();
  // The parsed "config.json", parsed on the first call and kept.
  static const nlohmann::json& LoadFromJson();
  // The tree LoadFromJson parsed, or null before its first call.
  static const nlohmann::json* ins();
  // The current stage's section (null when absent).
  static const nlohmann::json& Config();
  static std::string RawGet(std::string_view key);
  static std::string GetValue(std::string_view key);

  static std::string GateUrl();
  static std::string GateHost();
  static std::string DefaultGateHost();
  static std::string GetBackupHost() { return backupGate; }
  static std::vector<std::string> Hosts();
  static void UseNextHost();
  static void UseNextCDN();
  static std::string HotUpdateUrl();
  static std::string WhiteHotupdateUrl() { return GetValue("WhiteHotupdate"); }
  static std::string ExamineGateUrl() { return GetValue("ExamineGate"); }
  static std::string GameID_Android() { return GetValue("GameID_Android"); }
  static std::string GameID_iOS() { return GetValue("GameID_iOS"); }

  static bool IsProduction();
  static bool IsTaiwan();
  static bool IsHuaWei();
  static bool IsDev();
  static bool IsMaster();
  static bool IsStaging();
  static bool IsUseBackup();

  static std::string GetCountry();
  static void SetCountry(std::string_view country);
  static void CleanCountryInfo();
  static void GotoStore() {}

  // Backup entry "host:port:x" -> "https://host:port" (port 443) or "http://host:port";
  // "" for an entry without exactly three fields.
  static std::string ParseBackupEntry(std::string_view entry);
  // Makes the logging facade's production filter follow GetStage(); the launcher calls it
  // once the resource paths are set. An unreadable in-app area counts as no stage.
  static void AttachToLog();
  // Forgets the parsed file, the stage and the rotation (a new in-app area).
  static void Reset();

 private:
  static inline std::string buildStage = "Develop";
};

}  // namespace shell
