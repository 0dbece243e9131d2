#include "sdk/KiroSdkTool.h"

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"
#include "platform/web/UrlOpener.h"
#include "sdk/KiroChannel.h"
#include "sdk/KiroConst.h"
#include "sdk/LumoraSDK.h"
#include "sdk/LumoraSDKEventHandler.h"
#include "sdk/PlayerContext.h"

#include <nlohmann/json.hpp>

namespace shell::Lumora::SDK {
namespace {
using lumorasdk::LumoraSDK;
LumoraSDK& Sdk() { return LumoraSDK::getInstance(); }

}  // namespace

KiroSdkTool& KiroSdkTool::Instance() {
  static KiroSdkTool instance;
  return instance;
}

void KiroSdkTool::Init() {
  EngineLog::Write(LogType::Log, "=======InitSdk  InitLumoraSDK=================");
  setDebug(!GateConfig::IsProduction() && !GateConfig::IsMaster());

  struct Mode {
    const char* operation;
    int32_t environment;
    bool product;  // product key pair, else release pair
  };
  Mode mode{LumoraSDK::RELEASE, 1, false};
  if (GameVersion::FormalServer == "examine") {
    mode = {LumoraSDK::RELEASE, 1, false};
  } else if (GateConfig::IsProduction()) {
    mode = {LumoraSDK::FORMAL, 2, true};
  } else if (GateConfig::IsStaging()) {
    mode = {LumoraSDK::ADVANCE, 3, true};
  } else if (GateConfig::IsDev()) {
    mode = {LumoraSDK::BETA, 0, false};
  }

  // The listener must be registered before any call that can answer.
  LumoraSDKEventHandler::Instance();

  std::string gameId = GateConfig::IsTaiwan()   ? KiroConst::TaiwanAndroidGameId()
                       : GateConfig::IsHuaWei() ? KiroConst::HuaWeiAppId()
                                                : KiroConst::AndroidGameId();
  Sdk().init(gameId, KiroConst::Channel(), mode.operation, "", false);
  Sdk().initChatConfig(mode.environment, mode.product ? KiroConst::PubProductKey() : KiroConst::PubKeyRelease(),
                       mode.product ? KiroConst::SignKeyProduct() : KiroConst::SignKeyRelease());
}

void KiroSdkTool::setDebug(bool isDebug) { Sdk().setDebug(isDebug); }
std::string KiroSdkTool::GetUserId() { return Sdk().getUserId(); }
std::string KiroSdkTool::GetDeviceId() { return Sdk().getDeviceId(); }
std::string KiroSdkTool::GetOpenAppUrl() { return Sdk().getOpenAppUrl(); }
void KiroSdkTool::InitAdSDK() { Sdk().initAdSDK(); }
void KiroSdkTool::ShowToast(const std::string& msg) { Sdk().showToast(msg); }
void KiroSdkTool::UploadFile(const std::string& filePath) { Sdk().uploadFile(filePath); }
void KiroSdkTool::InitChatConfig(int32_t environmentType, const std::string& appKey, const std::string& gameId) {
  Sdk().initChatConfig(environmentType, appKey, gameId);
}
void KiroSdkTool::loadQuestionData(const std::string& queJson) { Sdk().loadQuestionData(queJson); }
void KiroSdkTool::openQuesitonWeb() { Sdk().openQuestionWeb(); }
void KiroSdkTool::OpenDMA(const std::string& userProtocol, const std::string& privateProtocol, bool needPop) {
  Sdk().openDMA(userProtocol, privateProtocol, needPop);
}

void KiroSdkTool::setOperation(const std::string& operation) { Sdk().setOperation(operation); }
void KiroSdkTool::Login(const std::string& channel) { Sdk().login(channel); }
void KiroSdkTool::LoginNewAccount() { Sdk().loginNewAccount(); }
void KiroSdkTool::Bind(const std::string& channel) { Sdk().bind(channel); }
void KiroSdkTool::Unbind(const std::string& channel) { Sdk().unbind(channel); }
void KiroSdkTool::VerifyAccount(const std::string& channel) { Sdk().verifyAccount(channel); }
void KiroSdkTool::EnterGame(const std::string& channel) { Sdk().enterGame(channel); }
void KiroSdkTool::LoadBindInfo(const std::string& accoutnId) { Sdk().loadBindInfo(accoutnId); }

bool KiroSdkTool::IsBindAccount(const std::string& channel) {
  if (channel == KiroChannel::FACEBOOK) return IsBindFacebook();
  if (channel == KiroChannel::GOOGLE) return IsBindGoogle();
  if (channel == KiroChannel::VK) return IsBindVK();
  return false;
}

bool KiroSdkTool::IsBindThird(const std::string& channel) { return Sdk().isBindThird(channel); }
bool KiroSdkTool::IsBindFacebook() { return Sdk().isBindFacebook(); }
bool KiroSdkTool::IsBindGpg() { return Sdk().isBindGpg(); }
bool KiroSdkTool::IsBindGoogle() { return Sdk().isBindGoogle(); }
bool KiroSdkTool::IsBindVK() { return Sdk().isBindVK(); }
void KiroSdkTool::BindEmail(const std::string& account, const std::string& email, const std::string& password,
                            const std::string& code) {
  Sdk().bindEmail(account, email, password, code);
}
void KiroSdkTool::GetEmailCode(const std::string& email, const std::string& language) { Sdk().getEmailCode(email, language); }
void KiroSdkTool::VerifyEmailCode(const std::string& email, const std::string& code) { Sdk().verifyEmailCode(email, code); }
void KiroSdkTool::CheckBindEmailStatus(const std::string& account_id) { Sdk().checkBindEmailStatus(account_id); }
void KiroSdkTool::CheckBindAccountStatus(const std::string& email) { Sdk().checkBindAccountStatus(email); }
void KiroSdkTool::LoginByEmail(const std::string& email, const std::string& password) { Sdk().loginByEmail(email, password); }
void KiroSdkTool::updatePwdbyEmail(const std::string& auth_token, const std::string& password) {
  Sdk().updatePwdByEmail(auth_token, password);
}
void KiroSdkTool::DeleteAccount() { Sdk().deleteAccount(); }
std::string KiroSdkTool::UserId() { return Sdk().getUserId(); }
std::string KiroSdkTool::GetDeviceManuf() { return Sdk().getDeviceManuf(); }
std::string KiroSdkTool::GetDeviceModel() { return Sdk().getDeviceModel(); }
std::string KiroSdkTool::GetAdId() { return Sdk().getAdId(); }
std::string KiroSdkTool::GetAppsflyerID() { return Sdk().getAppsflyerId(); }
std::string KiroSdkTool::GetSDKVersion() { return Sdk().getSDKVersion(); }
bool KiroSdkTool::IsWindowsPlatform() { return Sdk().isWindowsPlatform(); }
void KiroSdkTool::ShowAd(const std::string& aunit_id) { Sdk().showAd(aunit_id); }
bool KiroSdkTool::IsAdReady(const std::string& aunit_id) { return Sdk().isAdReady(aunit_id); }

void KiroSdkTool::trackEvent(const std::string& channel, const std::string& eventName, const std::string& eventKey,
                             const std::string& eventValue) {
  if (channel == KiroChannel::APPSFLYER) {
    Sdk().trackEvent(eventName, eventKey, eventValue);
  } else if (channel == KiroChannel::FIREBASE) {
    Sdk().firebaseEvent(eventName, eventKey, eventValue);
  }
}

void KiroSdkTool::TrackRichEvent(const std::string& channel, const std::string& eventName, const std::string& eventInfo) {
  if (channel == KiroChannel::APPSFLYER) {
    Sdk().trackEvent(eventName, eventInfo);
  } else if (channel == KiroChannel::FIREBASE) {
    Sdk().firebaseEvent(eventName, eventInfo);
  }
}

void KiroSdkTool::AFEvent(const std::string& eventName, const std::string& key, const std::string& values) {
  std::string v = values;
  if (v.empty()) v = nlohmann::json{{"device_id", Util::GetDeviceId()}}.dump();
  Log::Debug("AFEvent: " + eventName + " key: " + key + " value: " + v);
  if (key.empty()) {
    Sdk().trackEvent(eventName, v);
  } else {
    Sdk().trackEvent(eventName, key, v);
  }
}

void KiroSdkTool::FirebaseEvent(const std::string& eventName, const std::string& key, const std::string& values) {
  Log::Debug("FirebaseEvent: " + eventName + " key: " + key + " value: " + values);
  Sdk().firebaseEvent(eventName, key, values);
}

void KiroSdkTool::FirebaseEventMoreAttribute(const std::string& eventName, const std::string& values) {
  Log::Debug("firebaseEventMoreAttribute: " + eventName + " value: " + values);
  Sdk().firebaseEvent(eventName, values);
}

void KiroSdkTool::AFEventAndFirebaseEvent(const std::string& eventName, const std::string& key, const std::string& values) {
  AFEvent(eventName, key, values);
  FirebaseEvent(eventName, key, values);
}

void KiroSdkTool::GetFireBaseToken() { Sdk().getFireBaseToken(); }
void KiroSdkTool::CopyData(const std::string& content) { Sdk().copyData(content); }
void KiroSdkTool::SelectPic(bool isCamera) { Sdk().selectPic(isCamera); }

void KiroSdkTool::SelectAvatar(bool useCamera, int32_t size) {
  Log::Debug("选择头像=" + std::to_string(size));
  Sdk().selectAvatar(useCamera, size);
}

void KiroSdkTool::CallSDKShare(const std::string& url) { Sdk().callSDKShare(url); }
void KiroSdkTool::NativeShare(const std::string& path) { Sdk().nativeShare(path); }
void KiroSdkTool::ShowForum(int32_t topMargin, int32_t marginLeft, int32_t marginRight, int32_t marginBottom,
                            const std::string& url) {
  Sdk().showForum(topMargin, marginLeft, marginRight, marginBottom, url);
}
void KiroSdkTool::CloseForum() { Sdk().closeForum(); }
void KiroSdkTool::JumpToMoudle(const std::string& moudle) { Sdk().jumpToEntry(moudle); }
void KiroSdkTool::OpenFaq(const std::string& faqId) { Sdk().jumpToEntry(faqId); }
void KiroSdkTool::OpenServiceChat() { Sdk().jumpToEntry("onlinechat"); }
void KiroSdkTool::QueryUnreadMessageNumber() { Sdk().queryUnreadMessageNumber(); }
void KiroSdkTool::QRLogin(int32_t appId, const std::string& roleId, const std::string& roleName) {
  Sdk().qrLogin(appId, roleId, roleName);
}

void KiroSdkTool::UpdateRoleInfo(const std::string& languageCode, const std::string& headBase64) {
  const PlayerContext player = PlayerContextSource::Get();
  Sdk().updateUserInfo(languageCode, player.accountId, player.accountId, player.roleId, player.serverId,
                       player.userName, headBase64, Instance().GetDeviceId());
}

std::string KiroSdkTool::RealNameUrl(const std::string& accId) {
  return Settings::Get("sdk.realNameUrl") + accId + "&hash=" + Util::md5(accId + Settings::Get("sdk.realNameSuffix"));
}

void KiroSdkTool::StartAuthRealName(const std::string& accId) { Sdk().startAuthRealName(RealNameUrl(accId)); }

void KiroSdkTool::CheckDeviceSupportASTC() { Sdk().supportASTC(Sdk().ISSupportASTC()); }

void KiroSdkTool::OpenBrowser(const std::string& url) { UrlOpener::Open(url); }

}  // namespace shell::Lumora::SDK
