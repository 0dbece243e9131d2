#pragma once
// The SDK's build settings, read from the settings (never written in code, never logged):
//   sdk.channel, sdk.afDevKey, sdk.androidGameId, sdk.taiwanAndroidGameId, sdk.huaWeiAppId,
//   sdk.iosAppId, sdk.taiwanIosAppId, sdk.appleStoreId, sdk.taiwanAppleStoreId,
//   sdk.signKeyRelease, sdk.signKeyProduct, sdk.pubKeyRelease, sdk.pubProductKey.
// The public keys are PEM texts; in the one-line settings file "\n" stands for a line break.
#include <string>

namespace shell::Lumora::SDK {

struct KiroConst {
  static std::string Channel();
  static std::string AFDevKey();
  static std::string AndroidGameId();
  static std::string TaiwanAndroidGameId();
  static std::string HuaWeiAppId();
  static std::string IosAppId();
  static std::string TaiwanIosAppId();
  static std::string AppleStoreId();
  static std::string TaiwanAppleStoreId();
  static std::string SignKeyRelease();
  static std::string SignKeyProduct();
  static std::string PubKeyRelease();
  static std::string PubProductKey();
};

}  // namespace shell::Lumora::SDK
