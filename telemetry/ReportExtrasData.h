#pragma once
// The current player context, set by the scripts after login and attached to every crash
// and funnel report. Setting the role or account id also updates the crash reporters.
// Main thread.
#include <cstdint>
#include <optional>
#include <string>

namespace shell {

class ReportExtrasData {
 public:
  static const std::string& RoleId() { return _roleId; }
  static void SetRoleId(const std::string& roleId);
  static const std::string& AccountId() { return _accountId; }
  static void SetAccountId(const std::string& accountId);

  static inline std::string UserName;
  static inline int32_t BaseLevel = 0;
  static inline std::string AllianceId;
  static inline std::string ServerId = "-1";
  static inline std::string DocVersion;

  // The package version as the store knows it (initially the application's version name).
  static const std::string& GameVersion();
  static void SetGameVersion(const std::string& version) { gameVersion_ = version; }
  // The public address (initially DeviceInfo::PublicIp when first read).
  static const std::string& PublicIp();
  static void SetPublicIp(const std::string& ip) { publicIp_ = ip; }
  // The dot-log user tag (initially the preference "OldUerTagID", 0 when absent).
  static int32_t NewUerTagId();
  static void SetNewUerTagId(int32_t id) { newUerTagId_ = id; }

  // The account id when set, else the device identifier.
  static std::string GetUserId();
  // Back to the state before login: ids through their setters, the other player fields reset.
  static void Clear();

 private:
  static inline std::string _roleId;
  static inline std::string _accountId;
  static inline std::optional<std::string> gameVersion_;
  static inline std::optional<std::string> publicIp_;
  static inline std::optional<int32_t> newUerTagId_;
};

}  // namespace shell
