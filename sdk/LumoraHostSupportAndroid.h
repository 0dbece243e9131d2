#pragma once
// The host layer of the SDK facade: holds the host activity (taken once, on first use, from
// the static field "currentActivity" of the host player class — setting
// "java.hostPlayerClass") and turns each SDK operation into a call of the activity's Java
// method with the arguments converted. Starts the Java bridge on first use; without a JVM
// every call is a logged no-op returning "" / false. A missing activity or a Java
// exception reaches the caller as a JavaError. While the bridge starts in the background,
// operations without a result are queued and run in order once it has started (their
// failures are logged); an operation with a result waits for the start. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/JavaBridge.h"

namespace shell::lumorasdk {

class LumoraSDKListener;

class LumoraHostSupportAndroid {
 public:
  static LumoraHostSupportAndroid& getInstance();

  // The activity's listener-registration method; receives the listener object's name.
  static constexpr const char* kSetListenerMethod = "setSDKListener";

  void setListener(LumoraSDKListener* listener);
  void setDebug(bool isDebug);
  void setOperation(const std::string& operation);
  void init(const std::string& gameId, const std::string& channel, const std::string& mode, const std::string& countryCode,
            bool flag);
  void login(const std::string& channel);
  void loginNewAccount();
  void bind(const std::string& channel);
  void unbind(const std::string& channel);
  void verifyAccount(const std::string& channel);
  void enterGame(const std::string& channel);
  void loadBindInfo(const std::string& accountId);
  bool isBindThird(const std::string& channel);
  bool isBindFacebook();
  bool isBindGpg();
  bool isBindGoogle();
  bool isBindVK();
  void bindEmail(const std::string& account, const std::string& email, const std::string& password, const std::string& code);
  void getEmailCode(const std::string& email, const std::string& language);
  void verifyEmailCode(const std::string& email, const std::string& code);
  void checkBindEmailStatus(const std::string& accountId);
  void checkBindAccountStatus(const std::string& email);
  void loginByEmail(const std::string& email, const std::string& password);
  void updatePwdByEmail(const std::string& authToken, const std::string& password);
  void deleteAccount();
  std::string getUserId();
  std::string getDeviceId();
  std::string getDeviceManuf();
  std::string getDeviceModel();
  std::string getAdId();
  std::string getAppsflyerId();
  std::string getSDKVersion();
  std::string getOpenAppUrl();
  bool isWindowsPlatform();
  void initAdSDK();
  void showAd(const std::string& unitId);
  bool isAdReady(const std::string& unitId);
  void trackEvent(const std::string& eventName, const std::string& values);
  void trackEvent(const std::string& eventName, const std::string& key, const std::string& values);
  void firebaseEvent(const std::string& eventName, const std::string& values);
  void firebaseEvent(const std::string& eventName, const std::string& key, const std::string& values);
  void getFireBaseToken();
  void showToast(const std::string& message);
  void copyData(const std::string& content);
  void selectPic(bool isCamera);
  void selectAvatar(bool useCamera, int32_t size);
  void uploadFile(const std::string& filePath);
  void callSDKShare(const std::string& url);
  void nativeShare(const std::string& path);
  void showForum(int32_t topMargin, int32_t marginLeft, int32_t marginRight, int32_t marginBottom, const std::string& url);
  void closeForum();
  void jumpToEntry(const std::string& entry);
  void queryUnreadMessageNumber();
  void qrLogin(int32_t appId, const std::string& roleId, const std::string& roleName);
  void updateUserInfo(const std::string& languageCode, const std::string& sdkAccountId, const std::string& gameAccountId,
                      const std::string& roleId, const std::string& serverId, const std::string& nickname,
                      const std::string& headBase64, const std::string& deviceId);
  void initChatConfig(int32_t environmentType, const std::string& appKey, const std::string& gameId);
  void loadQuestionData(const std::string& json);
  void openQuestionWeb();
  void openDMA(const std::string& userProtocol, const std::string& privateProtocol, bool needPop);
  void startAuthRealName(const std::string& url);
  void supportASTC(bool supported);

  // The host activity (null without a JVM or when the host has none); waits for a start
  // under way.
  const JavaObject& activity();

 private:
  LumoraHostSupportAndroid() = default;
  template <class R = void>
  R Call(const char* method, const JavaArgs& args = {});
  // Takes the host activity once the bridge has started (waiting for a start under way).
  void EnsureHost();
  // Queues `call` while the bridge starts in the background; false when it is not starting
  // (nothing queued then: the caller goes on at once).
  bool Defer(std::function<void()> call);
  // Runs the queued operations in order.
  void RunDeferred();

  JavaObject activity_;
  bool java_ = false;
  bool hostTaken_ = false;
  std::vector<std::function<void()>> deferred_;
  int flushHook_ = 0;
};

}  // namespace shell::lumorasdk
