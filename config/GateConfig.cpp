#include "config/GateConfig.h"

#include <algorithm>

#include <memory>
#include <stdexcept>

#include "config/GameVersion.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/base/BoundedJson.h"
#include "platform/base/EngineLog.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"
#include "platform/base/Text.h"

namespace shell {
namespace {

std::unique_ptr<nlohmann::json>& Tree() {
  static std::unique_ptr<nlohmann::json> tree;
  return tree;
}

const nlohmann::json& NullNode() {
  static const nlohmann::json null;
  return null;
}

using text::Trim;

std::string StringOf(const nlohmann::json& node, std::string_view key) {
  if (!node.is_object()) return "";
  auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::vector<std::string> StringsOf(const nlohmann::json& node, std::string_view key) {
  std::vector<std::string> out;
  if (!node.is_object()) return out;
  auto it = node.find(key);
  if (it == node.end() || !it->is_array()) return out;
  for (const auto& e : *it) out.push_back(e.is_string() ? e.get<std::string>() : std::string());
  return out;
}

// Host of "scheme://[userinfo@]host[:port][/...]": the user info is skipped and an IPv6
// literal "[...]" is given without its brackets ("" when the closing bracket is missing).
std::string HostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  std::string_view authority(url.data() + start, end - start);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    return close == std::string_view::npos ? std::string() : std::string(authority.substr(1, close - 1));
  }
  return std::string(authority.substr(0, authority.find(':')));
}

bool StageContains(const char* part) { return GateConfig::GetStage().find(part) != std::string::npos; }

}  // namespace

std::string GateConfig::GetStage() {
  if (Stage.empty() && KResourceModule::IsStreamingAssetsExists("stage")) {
    Bytes bytes = ResMgr::LoadInAppFileBytes("stage");
    Stage = Trim(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  return Stage;
}

const nlohmann::json& GateConfig::LoadFromJson() {
  auto& tree = Tree();
  if (!tree) {
    Log::Info("GateConfig.LoadFromJson");
    Bytes bytes = ResMgr::LoadInAppFileBytes("config.json");
    try {
      tree = std::make_unique<nlohmann::json>(BoundedJson::Parse(bytes.begin(), bytes.end()));
    } catch (const nlohmann::json::exception& e) {
      throw std::runtime_error(std::string("config.json: ") + e.what());
    }
  }
  return *tree;
}

const nlohmann::json* GateConfig::ins() { return Tree().get(); }

const nlohmann::json& GateConfig::Config() {
  const nlohmann::json& root = LoadFromJson();
  if (!root.is_object()) return NullNode();
  auto it = root.find(GetStage());
  return it == root.end() ? NullNode() : *it;
}

std::string GateConfig::RawGet(std::string_view key) { return StringOf(LoadFromJson(), key); }
std::string GateConfig::GetValue(std::string_view key) { return StringOf(Config(), key); }

std::string GateConfig::ParseBackupEntry(std::string_view entry) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t colon = entry.find(':', start);
    fields.push_back(entry.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() != 3) return "";
  std::string scheme = fields[1] == "443" ? "https://" : "http://";
  return scheme + std::string(fields[0]) + ":" + std::string(fields[1]);
}

std::string GateConfig::GateUrl() {
  if (IsUseBackup()) {
    std::string url = ParseBackupEntry(backupGate);
    if (!url.empty()) {
      Log::Info("Use backupHost Idx:{0}", backupGateIdx);
      return url;
    }
  }
  return GetValue("Gate");
}

std::string GateConfig::GateHost() { return HostOf(GateUrl()); }
std::string GateConfig::DefaultGateHost() { return HostOf(GetValue("Gate")); }
std::vector<std::string> GateConfig::Hosts() { return StringsOf(Config(), "BackupGates"); }

void GateConfig::UseNextHost() {
  if (!IsProduction()) return;
  std::vector<std::string> hosts = Hosts();
  const int32_t count = static_cast<int32_t>(hosts.size());
  int32_t n = count + 1;
  if (GetStage() == "Product") n = (!GameVersion::Country.empty() && GameVersion::Country == "CN") ? count + 1 : count;
  ++backupGateIdx;
  int32_t p = n == 0 ? backupGateIdx : backupGateIdx % n;
  if (p != 0) {
    useBackup = true;
    backupGate = p - 1 < count ? hosts[static_cast<size_t>(p - 1)] : std::string();
  } else {
    backupGate.clear();
    useBackup = false;
  }
  EngineLog::Write(LogType::Log, "UseNextHost result: " + GateUrl());
}

void GateConfig::UseNextCDN() {
  if (IsProduction()) ++backupCDNIdx;
}

std::string GateConfig::HotUpdateUrl() {
  if (IsProduction() && backupCDNIdx > 0) {
    std::vector<std::string> backups = StringsOf(Config(), "BackupHotupdates");
    size_t k = backups.empty() ? static_cast<size_t>(backupCDNIdx)
                               : static_cast<size_t>(backupCDNIdx) % backups.size();
    if (k < backups.size() && !backups[k].empty()) return backups[k];
  }
  return GetValue("Hotupdate");
}

bool GateConfig::IsProduction() { return StageContains("Product"); }
bool GateConfig::IsTaiwan() { return StageContains("Taiwan"); }
bool GateConfig::IsHuaWei() { return StageContains("HuaWei"); }
bool GateConfig::IsDev() { return GetStage() == "Develop"; }
bool GateConfig::IsMaster() { return GetStage() == "Master"; }
bool GateConfig::IsStaging() { return GetStage() == "Staging"; }
bool GateConfig::IsUseBackup() { return IsProduction() && useBackup; }

std::string GateConfig::GetCountry() { return Util::GetPlayerData("__my_country"); }
void GateConfig::SetCountry(std::string_view country) { Util::SetPlayerData("__my_country", country); }
void GateConfig::CleanCountryInfo() { GameVersion::Country.clear(); }

void GateConfig::AttachToLog() {
  Log::SetStageProvider([]() -> std::string {
    try {
      return GetStage();
    } catch (const std::exception&) {
      return "";  // no in-app area yet: not production
    }
  });
}

void GateConfig::Reset() {
  Tree().reset();
  Stage.clear();
  useBackup = false;
  backupGateIdx = 0;
  backupCDNIdx = 0;
  backupGate.clear();
}

}  // namespace shell
