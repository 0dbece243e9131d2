#include "ui/TransformExt.h"

#include "platform/lua/Lua.h"

namespace shell::Lumora::Extend {

LUMORA_LUA_BINDING(TransformExt) {
  using X = TransformExt;
  lua::Class<X>("TransformExt", "Single-axis placement and text conversions")
      .Namespace("Lumora.Extend")
      .Static("SetPositionX", &X::SetPositionX, "(t, value)")
      .Static("SetPositionY", &X::SetPositionY, "(t, value)")
      .Static("SetPositionZ", &X::SetPositionZ, "(t, value)")
      .Static("SetLocalPositionX", &X::SetLocalPositionX, "(t, value)")
      .Static("SetLocalPositionY", &X::SetLocalPositionY, "(t, value)")
      .Static("SetLocalPositionZ", &X::SetLocalPositionZ, "(t, value)")
      .Static("GetPositionX", &X::GetPositionX, "(t)")
      .Static("GetPositionY", &X::GetPositionY, "(t)")
      .Static("GetPositionZ", &X::GetPositionZ, "(t)")
      .Static("GetLocalPositionX", &X::GetLocalPositionX, "(t)")
      .Static("GetLocalPositionY", &X::GetLocalPositionY, "(t)")
      .Static("GetLocalPositionZ", &X::GetLocalPositionZ, "(t)")
      .Static("SetLocalScale", &X::SetLocalScale, "(t, newScale)")
      .Static("SetLocalScaleZero", &X::SetLocalScaleZero, "(t)")
      .Static("ToVector2", &X::ToVector2, "(vec)")
      .Static("ToByte", &X::ToByte, "(val) 0 for nil or empty text")
      .Static("ToInt32", &X::ToInt32, "(val) 0 for nil or empty text")
      .Static("ToInt64", &X::ToInt64, "(val) 0 for nil or empty text")
      .Static("ToFloat", &X::ToFloat, "(val) 0 for nil or empty text");
}

}  // namespace shell::Lumora::Extend
