#include "sdk/AccountData.h"

namespace shell::Lumora::SDK {

const JsonFieldList& AccountData::Fields() {
  static const JsonFieldList fields = [] {
    JsonInfo::Register<AccountData>();
    return JsonFieldList{
        JsonProp(&AccountData::AccountId, "AccountId", "account_id"),
        JsonProp(&AccountData::BindInfos, "BindInfos", "bind_infos"),
        JsonProp(&AccountData::Channel, "Channel", "channel"),
        JsonProp(&AccountData::GameId, "GameId", "m_gameId"),
        JsonProp(&AccountData::Sign, "Sign", "m_sign"),
        JsonProp(&AccountData::Timestamp, "Timestamp", "timestamp"),
        JsonProp(&AccountData::UnbindId, "UnbindId", "m_unbindId"),
    };
  }();
  return fields;
}

}  // namespace shell::Lumora::SDK
