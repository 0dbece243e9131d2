#pragma once
// The platform-neutral SDK facade: the SDK vocabulary and one operation per native SDK
// call, each passed unchanged to the build's platform implementation. Main thread.
#include <cstdint>
#include <string>

#include "sdk/LumoraSDKImp.h"

namespace shell::lumorasdk {

class LumoraSDKListener;

class LumoraSDK {
 public:
  // Account channels.
  static constexpr const char* FACEBOOK = "facebook";
  static constexpr const char* GOOGLE = "google";
  static constexpr const char* APPLE = "apple";
  static constexpr const char* LINE = "line";
  static constexpr const char* VK = "vk";
  static constexpr const char* GPG = "gpg";
  static constexpr const char* TOURIST = "tourist";
  static constexpr const char* GAMECENTER = "gamecenter";
  static constexpr const char* HUAWEI = "huawei";
  static constexpr const char* TWITTER = "twitter";
  // Rewarded-ad states.
  static constexpr const char* LOADING = "loading";
  static constexpr const char* LOADED = "loaded";
  static constexpr const char* LOAD_FAILED = "load_failed";
  static constexpr const char* PLAY_CLOSE = "play_close";
  static constexpr const char* PLAY_END = "play_end";
  static constexpr const char* PLAY_FAILED = "play_failed";
  static constexpr const char* PLAY_SUCCESS = "play_success";
  // Operation modes.
  static constexpr const char* RELEASE = "Release";
  static constexpr const char* BETA = "Beta";
  static constexpr const char* FORMAL = "formal";
  static constexpr const char* ADVANCE = "advance";

  static LumoraSDK& getInstance() {
    static LumoraSDK instance;
    return instance;
  }

  // Registers the listener whose scene-object name the native SDK addresses callbacks to.
  void setListener(LumoraSDKListener* listener) { LumoraSDKImp::getInstance().setListener(listener); }
  // Whether the device supports the six ASTC block sizes (not reported to the SDK).
  bool ISSupportASTC();
  // Opens nothing: the system browser is KiroSdkTool::OpenBrowser.
  bool openURL(const std::string&) { return false; }

  void setDebug(bool isDebug) { LumoraSDKImp::getInstance().setDebug(isDebug); }
  void setOperation(const std::string& operation) { LumoraSDKImp::getInstance().setOperation(operation); }
  void init(const std::string& gameId, const std::string& channel, const std::string& mode,
            const std::string& countryCode, bool flag) {
    LumoraSDKImp::getInstance().init(gameId, channel, mode, countryCode, flag);
  }
  void login(const std::string& channel) { LumoraSDKImp::getInstance().login(channel); }
  void loginNewAccount() { LumoraSDKImp::getInstance().loginNewAccount(); }
  void bind(const std::string& channel) { LumoraSDKImp::getInstance().bind(channel); }
  void unbind(const std::string& channel) { LumoraSDKImp::getInstance().unbind(channel); }
  void verifyAccount(const std::string& channel) { LumoraSDKImp::getInstance().verifyAccount(channel); }
  void enterGame(const std::string& channel) { LumoraSDKImp::getInstance().enterGame(channel); }
  void loadBindInfo(const std::string& accountId) { LumoraSDKImp::getInstance().loadBindInfo(accountId); }
  bool isBindThird(const std::string& channel) { return LumoraSDKImp::getInstance().isBindThird(channel); }
  bool isBindFacebook() { return LumoraSDKImp::getInstance().isBindFacebook(); }
  bool isBindGpg() { return LumoraSDKImp::getInstance().isBindGpg(); }
  bool isBindGoogle() { return LumoraSDKImp::getInstance().isBindGoogle(); }
  bool isBindVK() { return LumoraSDKImp::getInstance().isBindVK(); }
  void bindEmail(const std::string& account, const std::string& email, const std::string& password,
                 const std::string& code) {
    LumoraSDKImp::getInstance().bindEmail(account, email, password, code);
  }
  void getEmailCode(const std::string& email, const std::string& language) {
    LumoraSDKImp::getInstance().getEmailCode(email, language);
  }
  void verifyEmailCode(const std::string& email, const std::string& code) {
    LumoraSDKImp::getInstance().verifyEmailCode(email, code);
  }
  void checkBindEmailStatus(const std::string& accountId) {
    LumoraSDKImp::getInstance().checkBindEmailStatus(accountId);
  }
  void checkBindAccountStatus(const std::string& email) { LumoraSDKImp::getInstance().checkBindAccountStatus(email); }
  void loginByEmail(const std::string& email, const std::string& password) {
    LumoraSDKImp::getInstance().loginByEmail(email, password);
  }
  void updatePwdByEmail(const std::string& authToken, const std::string& password) {
    LumoraSDKImp::getInstance().updatePwdByEmail(authToken, password);
  }
  void deleteAccount() { LumoraSDKImp::getInstance().deleteAccount(); }
  std::string getUserId() { return LumoraSDKImp::getInstance().getUserId(); }
  std::string getDeviceId() { return LumoraSDKImp::getInstance().getDeviceId(); }
  std::string getDeviceManuf() { return LumoraSDKImp::getInstance().getDeviceManuf(); }
  std::string getDeviceModel() { return LumoraSDKImp::getInstance().getDeviceModel(); }
  std::string getAdId() { return LumoraSDKImp::getInstance().getAdId(); }
  std::string getAppsflyerId() { return LumoraSDKImp::getInstance().getAppsflyerId(); }
  std::string getSDKVersion() { return LumoraSDKImp::getInstance().getSDKVersion(); }
  std::string getOpenAppUrl() { return LumoraSDKImp::getInstance().getOpenAppUrl(); }
  bool isWindowsPlatform() { return LumoraSDKImp::getInstance().isWindowsPlatform(); }
  void initAdSDK() { LumoraSDKImp::getInstance().initAdSDK(); }
  void showAd(const std::string& unitId) { LumoraSDKImp::getInstance().showAd(unitId); }
  bool isAdReady(const std::string& unitId) { return LumoraSDKImp::getInstance().isAdReady(unitId); }
  void trackEvent(const std::string& eventName, const std::string& values) {
    LumoraSDKImp::getInstance().trackEvent(eventName, values);
  }
  void trackEvent(const std::string& eventName, const std::string& key, const std::string& values) {
    LumoraSDKImp::getInstance().trackEvent(eventName, key, values);
  }
  void firebaseEvent(const std::string& eventName, const std::string& values) {
    LumoraSDKImp::getInstance().firebaseEvent(eventName, values);
  }
  void firebaseEvent(const std::string& eventName, const std::string& key, const std::string& values) {
    LumoraSDKImp::getInstance().firebaseEvent(eventName, key, values);
  }
  void getFireBaseToken() { LumoraSDKImp::getInstance().getFireBaseToken(); }
  void showToast(const std::string& message) { LumoraSDKImp::getInstance().showToast(message); }
  void copyData(const std::string& content) { LumoraSDKImp::getInstance().copyData(content); }
  void selectPic(bool isCamera) { LumoraSDKImp::getInstance().selectPic(isCamera); }
  void selectAvatar(bool useCamera, int32_t size) { LumoraSDKImp::getInstance().selectAvatar(useCamera, size); }
  void uploadFile(const std::string& filePath) { LumoraSDKImp::getInstance().uploadFile(filePath); }
  void callSDKShare(const std::string& url) { LumoraSDKImp::getInstance().callSDKShare(url); }
  void nativeShare(const std::string& path) { LumoraSDKImp::getInstance().nativeShare(path); }
  void showForum(int32_t topMargin, int32_t marginLeft, int32_t marginRight, int32_t marginBottom,
                 const std::string& url) {
    LumoraSDKImp::getInstance().showForum(topMargin, marginLeft, marginRight, marginBottom, url);
  }
  void closeForum() { LumoraSDKImp::getInstance().closeForum(); }
  void jumpToEntry(const std::string& entry) { LumoraSDKImp::getInstance().jumpToEntry(entry); }
  void queryUnreadMessageNumber() { LumoraSDKImp::getInstance().queryUnreadMessageNumber(); }
  void qrLogin(int32_t appId, const std::string& roleId, const std::string& roleName) {
    LumoraSDKImp::getInstance().qrLogin(appId, roleId, roleName);
  }
  void updateUserInfo(const std::string& languageCode, const std::string& sdkAccountId,
                      const std::string& gameAccountId, const std::string& roleId, const std::string& serverId,
                      const std::string& nickname, const std::string& headBase64, const std::string& deviceId) {
    LumoraSDKImp::getInstance().updateUserInfo(languageCode, sdkAccountId, gameAccountId, roleId, serverId, nickname,
                                               headBase64, deviceId);
  }
  void initChatConfig(int32_t environmentType, const std::string& appKey, const std::string& gameId) {
    LumoraSDKImp::getInstance().initChatConfig(environmentType, appKey, gameId);
  }
  void loadQuestionData(const std::string& json) { LumoraSDKImp::getInstance().loadQuestionData(json); }
  void openQuestionWeb() { LumoraSDKImp::getInstance().openQuestionWeb(); }
  void openDMA(const std::string& userProtocol, const std::string& privateProtocol, bool needPop) {
    LumoraSDKImp::getInstance().openDMA(userProtocol, privateProtocol, needPop);
  }
  void startAuthRealName(const std::string& url) { LumoraSDKImp::getInstance().startAuthRealName(url); }
  void supportASTC(bool supported) { LumoraSDKImp::getInstance().supportASTC(supported); }
};

}  // namespace shell::lumorasdk
