#pragma once
// The publisher's result envelope: a code, a message number and the account record.
#include <cstdint>
#include <memory>

#include "sdk/AccountData.h"
#include "sdk/JsonSerializable.h"

namespace shell::Lumora::SDK {

class KiroBaseResult : public JsonSerializable {
 public:
  KiroBaseResult() = default;

  int32_t Code = 0;
  std::shared_ptr<AccountData> Data;
  int32_t Message = 0;

  static const JsonFieldList& Fields();
  const JsonFieldList& MappedFields() const override { return Fields(); }
};

}  // namespace shell::Lumora::SDK
