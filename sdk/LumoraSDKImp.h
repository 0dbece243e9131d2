#pragma once
// The platform implementation of the SDK facade selected for the build: the Android build
// forwards to the host layer.
#include "sdk/LumoraHostSupportAndroid.h"

namespace shell::lumorasdk {

class LumoraSDKImp {
 public:
  static LumoraHostSupportAndroid& getInstance() { return LumoraHostSupportAndroid::getInstance(); }
};

}  // namespace shell::lumorasdk
