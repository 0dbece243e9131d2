#pragma once
// The SDK listener: a component on its own scene object "LumoraSDKEventHandler", to which
// the native SDK addresses its callback messages. KiroNativeBack hands every JSON text to
// the scripts as the event-bus event "START_LUA_CALLBACK", then dispatches it by its
// "event_name"; the handler methods (also message targets) raise the script-subscribable
// events below. Main thread.
#include <functional>
#include <map>
#include <string>

#include "platform/base/Event.h"
#include "sdk/LumoraSDKListener.h"

namespace shell::Lumora {

class LumoraSDKEventHandler : public lumorasdk::LumoraSDKListener {
 public:
  static constexpr const char* kObjectName = "LumoraSDKEventHandler";
  using SdkEvent = Event<std::string>;

  // The live instance; made (and registered as the SDK's listener) when there is none.
  static LumoraSDKEventHandler* Instance();
  // Destroys the instance's scene object at once; the next Instance() makes a new one.
  static void Dispose();

  // Last push token reported under "fireBaseToken".
  static inline std::string token;
  std::string keyboardHeight = "0";

  SdkEvent OnInitSuccess, OnLoginSuccess, OnLoginFailed, OnBindSuccess, OnBindFailed, OnUnbindSuccess,
      OnUnbindFailed, OnRewardAdLoadStateChanged, OnRewardAdPlayStateChanged, OnDeleteAccountResult,
      OnCloseAuthRealName, OnRequestPermissionSuccess, OnRequestPermissionFail, OnGetChannelSuccess,
      OnCheckPermission, OnSaveScoreToGameCenterSuccess, OnSaveScoreToGameCenterFail,
      OnSaveAchievmentToGameCenterSuccess, OnSaveAchievmentToGameCenterFail;

  // Rebuilds the map of callback names to handlers.
  void Init();
  std::string GetStoreChannel();
  std::string GetKeyboardHeight();
  void SetKeyboardHeight(const std::string& data) { keyboardHeight = data; }

  void KiroNativeBack(const std::string& result) override;
  void onInitSuccess();
  void onInitFailed();
  void onLoginSuccess(const std::string& msg);
  void onLoginFailed(const std::string& errMsg);
  void cancelLogin();
  void onBindSuccess(const std::string& msg);
  void onBindFailed(const std::string& msg);
  void onBindCancel(const std::string& msg);
  void unBindSuccess(const std::string& msg);
  void unBindFailed(const std::string& msg);
  void unBindCancel();
  void fireBaseMsgToken(const std::string& msg);
  void onRewardAdLoadStateChanged(const std::string& msg);
  void onRewardAdPlayStateChanged(const std::string& msg);
  void deleteAccountResult();
  void closeAuthRealNameUrl(const std::string& result);
  void PermissionRequestSuccess(const std::string& type);
  void PermissionRequestFail(const std::string& type);
  void OnGetChannel(const std::string& channel);
  void bindInfo(const std::string& info);
  void CheckPermission(const std::string& hasPermission);
  void onSaveScoreToGameCenterSuccess(const std::string& result);
  void onSaveScoreToGameCenterFail(const std::string& result);
  void onSaveAchievmentToGameCenterSuccess(const std::string& result);
  void onSaveAchievmentToGameCenterFail(const std::string& result);

  // Names in the callback map (for diagnostics).
  size_t HandlerCount() const { return handlerMap.size(); }

  void Awake() override;
  void OnDestroy() override;

 private:
  std::map<std::string, std::function<void(const std::string&)>, std::less<>> handlerMap;
  static inline Ref<LumoraSDKEventHandler> mInstance;
};

}  // namespace shell::Lumora
