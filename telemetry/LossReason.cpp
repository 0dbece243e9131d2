#include "telemetry/LossReason.h"

#include <iterator>
#include <utility>

namespace shell {
namespace {
constexpr std::string_view kLossNames[] = {
    "launchgame",
    "prepare_first_launch_begin",
    "prepare_first_launch_end",
    "check_update_begin",
    "check_update_end",
    "download_version_list",
    "download_version_list_error",
    "parse_version_list",
    "generate_download_list",
    "resource_decompression1_begin",
    "resource_decompression1_end",
    "resource_update_begin",
    "resource_update_end",
    "download_pre_hotupdate_version_list",
    "download_pre_hotupdate_version_list_error",
    "parse_pre_hotupdate_version_list",
    "generate_pre_hotupdate_download_list",
    "transfer_pre_hotupdate_resource_file_begin",
    "transfer_pre_hotupdate_resource_file_end",
    "pre_hot_update_resource_update_begin",
    "pre_hot_update_resource_update_end",
    "pre_resource_decompression1_begin",
    "resource_decompression1_30per",
    "resource_decompression1_60per",
    "pre_resource_decompression1_end",
    "download_pre_release_version_list",
    "parse_pre_release_version_list",
    "generate_pre_release_download_list",
    "pre_release_resource_update_begin",
    "pre_release_resource_update_end",
    "transfer_pre_release_resource_begin",
    "transfer_pre_release_resource_end",
    "ping_test",
    "use_backup_gate",
    "connect_gate",
    "recommend_gate",
};
constexpr std::pair<int32_t, std::string_view> kUserEventKeys[] = {
    {1001, "LAUNCH_GAME"},
    {2001, "CHECK_UPDATE_BEGIN"},
    {2002, "CHECK_UPDATE_END"},
    {3001, "DOWNLOAD_VERSION_LIST"},
    {3002, "DOWNLOAD_VERSION_LIST_ERROR"},
    {3003, "PARSE_VERSION_LIST"},
    {3004, "GEN_DOWNLOAD_LIST"},
    {3005, "RES_UPDATE_BEGIN"},
    {3006, "RES_UPDATE_30"},
    {3007, "RES_UPDATE_60"},
    {3008, "RES_UPDATE_END"},
    {4001, "DOWNLOAD_PRE_HOTUPDATE_VERSION_LIST"},
    {4002, "DOWNLOAD_PRE_HOTUPDATE_VERSION_LIST_ERROR"},
    {4003, "PARSE_PRE_HOTUPDATE_VERSION_LIST"},
    {4004, "GENERATE_PRE_HOTUPDATE_DOWNLOAD_LIST"},
    {4005, "PRE_HOT_UPDATE_RES_UPDATE_BEGIN"},
    {4006, "PRE_HOT_UPDATE_RES_UPDATE_END"},
    {5001, "TRANSFER_PRE_HOTUPDATE_RES_FILE_BEGIN"},
    {5002, "TRANSFER_PRE_HOTUPDATE_RES_FILE_END"},
    {6001, "DOWNLOAD_PRE_RELEASE_VERSION_LIST"},
    {6002, "DOWNLOAD_PRE_RELEASE_VERSION_LIST_ERROR"},
    {6003, "PARSE_PRE_RELEASE_VERSION_LIST"},
    {6004, "GEN_PRE_RELEASE_DOWNLOAD_LIST"},
    {6005, "PRE_RELEASE_RESOURCE_UPDATE_BEGIN"},
    {6006, "PRE_RELEASE_RESOURCE_UPDATE_END"},
    {7001, "TRANSFER_PRE_RELEASE_RESOURCE_BEGIN"},
    {7002, "TRANSFER_PRE_RELEASE_RESOURCE_END"},
    {20002, "CITYRESOURCE_LAUNCH_END"},
};
}  // namespace

std::string_view LossReasonName(LossReason reason) {
  auto i = static_cast<size_t>(reason);
  return i < std::size(kLossNames) ? kLossNames[i] : std::string_view();
}

std::optional<std::string_view> UserEventKeyName(int32_t id) {
  for (auto& [value, name] : kUserEventKeys)
    if (value == id) return name;
  return std::nullopt;
}

std::string_view EventChannelName(EventChannel channel) {
  switch (channel) {
    case EventChannel::AppsFlyer:
      return "AppsFlyer";
    case EventChannel::Firebase:
      return "Firebase";
    default:
      return "Other";
  }
}

}  // namespace shell
