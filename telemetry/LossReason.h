#pragma once
// The launch-funnel vocabulary: the numbered funnel steps (reported by name), the
// dot-log milestones, the dot-log step types, the network-step names and the analytics
// channels.
#include <cstdint>
#include <optional>
#include <string_view>

namespace shell {

enum class LossReason : int32_t {
  launchgame = 0,
  prepare_first_launch_begin,
  prepare_first_launch_end,
  check_update_begin,
  check_update_end,
  download_version_list,
  download_version_list_error,
  parse_version_list,
  generate_download_list,
  resource_decompression1_begin,
  resource_decompression1_end,
  resource_update_begin,
  resource_update_end,
  download_pre_hotupdate_version_list,
  download_pre_hotupdate_version_list_error,
  parse_pre_hotupdate_version_list,
  generate_pre_hotupdate_download_list,
  transfer_pre_hotupdate_resource_file_begin,
  transfer_pre_hotupdate_resource_file_end,
  pre_hot_update_resource_update_begin,
  pre_hot_update_resource_update_end,
  pre_resource_decompression1_begin,
  resource_decompression1_30per,
  resource_decompression1_60per,
  pre_resource_decompression1_end,
  download_pre_release_version_list,
  parse_pre_release_version_list,
  generate_pre_release_download_list,
  pre_release_resource_update_begin,
  pre_release_resource_update_end,
  transfer_pre_release_resource_begin,
  transfer_pre_release_resource_end,
  ping_test,
  use_backup_gate,
  connect_gate,
  recommend_gate,
};
// The step's name ("" for a number outside the enumeration).
std::string_view LossReasonName(LossReason reason);

enum class UserEventKey : int32_t {
  LAUNCH_GAME = 1001,
  CHECK_UPDATE_BEGIN = 2001,
  CHECK_UPDATE_END = 2002,
  DOWNLOAD_VERSION_LIST = 3001,
  DOWNLOAD_VERSION_LIST_ERROR = 3002,
  PARSE_VERSION_LIST = 3003,
  GEN_DOWNLOAD_LIST = 3004,
  RES_UPDATE_BEGIN = 3005,
  RES_UPDATE_30 = 3006,
  RES_UPDATE_60 = 3007,
  RES_UPDATE_END = 3008,
  DOWNLOAD_PRE_HOTUPDATE_VERSION_LIST = 4001,
  DOWNLOAD_PRE_HOTUPDATE_VERSION_LIST_ERROR = 4002,
  PARSE_PRE_HOTUPDATE_VERSION_LIST = 4003,
  GENERATE_PRE_HOTUPDATE_DOWNLOAD_LIST = 4004,
  PRE_HOT_UPDATE_RES_UPDATE_BEGIN = 4005,
  PRE_HOT_UPDATE_RES_UPDATE_END = 4006,
  TRANSFER_PRE_HOTUPDATE_RES_FILE_BEGIN = 5001,
  TRANSFER_PRE_HOTUPDATE_RES_FILE_END = 5002,
  DOWNLOAD_PRE_RELEASE_VERSION_LIST = 6001,
  DOWNLOAD_PRE_RELEASE_VERSION_LIST_ERROR = 6002,
  PARSE_PRE_RELEASE_VERSION_LIST = 6003,
  GEN_PRE_RELEASE_DOWNLOAD_LIST = 6004,
  PRE_RELEASE_RESOURCE_UPDATE_BEGIN = 6005,
  PRE_RELEASE_RESOURCE_UPDATE_END = 6006,
  TRANSFER_PRE_RELEASE_RESOURCE_BEGIN = 7001,
  TRANSFER_PRE_RELEASE_RESOURCE_END = 7002,
  CITYRESOURCE_LAUNCH_END = 20002,
};
// The milestone's name, or nullopt for a number that is none.
std::optional<std::string_view> UserEventKeyName(int32_t id);

enum class ActionType : int32_t { LOSS = 1, CHECKUI = 2, NOVICE = 3, REGISTER = 4, OPENGL = 5, AB_TEST = 6 };

struct NetStepName {
  static constexpr const char* CHECK_UPDATE_BEGIN = "check_update_begin";
  static constexpr const char* CHECK_UPDATE_FAIL = "check_update_fail";
  static constexpr const char* CHECK_UPDATE_END = "check_update_end";
  static constexpr const char* RESOURCE_UPDATE_BEGIN = "resource_update_begin";
  static constexpr const char* RESOURCE_UPDATE_FAIL = "resource_update_fail";
  static constexpr const char* RESOURCE_UPDATE_END = "resource_update_end";
  static constexpr const char* TCP_DISCONNECT = "tcp_disconnect";
};

// The analytics channels; the value's name is the channel text the SDK facade routes.
enum class EventChannel : int32_t { AppsFlyer = 0, Firebase = 1, Other = 2 };  // Other: routed nowhere
std::string_view EventChannelName(EventChannel channel);

}  // namespace shell
