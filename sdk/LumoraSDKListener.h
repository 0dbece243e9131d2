#pragma once
// Base of SDK listener components: the native SDK addresses its callback messages to the
// listener's scene-object name; KiroNativeBack receives the general JSON callback.
#include <string>

#include "platform/scene/Component.h"

namespace shell::lumorasdk {

class LumoraSDKListener : public Component {
 public:
  virtual void KiroNativeBack(const std::string& result) = 0;
};

}  // namespace shell::lumorasdk
