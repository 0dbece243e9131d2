#include "sdk/KiroConst.h"

#include "platform/base/Settings.h"

namespace shell::Lumora::SDK {
namespace {
std::string Pem(std::string_view key) {
  std::string v = Settings::Get(key), out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}
}  // namespace

std::string KiroConst::Channel() { return Settings::Get("sdk.channel"); }
std::string KiroConst::AFDevKey() { return Settings::Get("sdk.afDevKey"); }
std::string KiroConst::AndroidGameId() { return Settings::Get("sdk.androidGameId"); }
std::string KiroConst::TaiwanAndroidGameId() { return Settings::Get("sdk.taiwanAndroidGameId"); }
std::string KiroConst::HuaWeiAppId() { return Settings::Get("sdk.huaWeiAppId"); }
std::string KiroConst::IosAppId() { return Settings::Get("sdk.iosAppId"); }
std::string KiroConst::TaiwanIosAppId() { return Settings::Get("sdk.taiwanIosAppId"); }
std::string KiroConst::AppleStoreId() { return Settings::Get("sdk.appleStoreId"); }
std::string KiroConst::TaiwanAppleStoreId() { return Settings::Get("sdk.taiwanAppleStoreId"); }
std::string KiroConst::SignKeyRelease() { return Settings::Get("sdk.signKeyRelease"); }
std::string KiroConst::SignKeyProduct() { return Settings::Get("sdk.signKeyProduct"); }
std::string KiroConst::PubKeyRelease() { return Pem("sdk.pubKeyRelease"); }
std::string KiroConst::PubProductKey() { return Pem("sdk.pubProductKey"); }

}  // namespace shell::Lumora::SDK
