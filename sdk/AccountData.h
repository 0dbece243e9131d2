#pragma once
// The publisher's account record, as its login and binding answers carry it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/JsonSerializable.h"

namespace shell::Lumora::SDK {

class AccountData : public JsonSerializable {
 public:
  AccountData() = default;
  // From a JSON text, or from a decoded value (an object, or a text holding JSON).
  explicit AccountData(std::string_view json) { Fill(json); }
  explicit AccountData(const Json& value) { Fill(value); }

  int32_t AccountId = 0;
  std::optional<std::vector<std::string>> BindInfos;
  std::optional<std::string> Channel;
  int32_t GameId = 0;
  std::optional<std::string> Sign;
  int32_t Timestamp = 0;
  std::optional<std::string> UnbindId;

  static const JsonFieldList& Fields();
  const JsonFieldList& MappedFields() const override { return Fields(); }
};

}  // namespace shell::Lumora::SDK
