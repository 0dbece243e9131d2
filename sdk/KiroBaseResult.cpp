#include "sdk/KiroBaseResult.h"

namespace shell::Lumora::SDK {

const JsonFieldList& KiroBaseResult::Fields() {
  static const JsonFieldList fields = {
      JsonProp(&KiroBaseResult::Code, "Code", "code"),
      JsonProp(&KiroBaseResult::Data, "Data", "data"),
      JsonProp(&KiroBaseResult::Message, "Message", "message"),
  };
  return fields;
}

}  // namespace shell::Lumora::SDK
