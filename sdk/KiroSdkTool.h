#pragma once
// The script-visible entry of the publisher SDK: static operations (and a few on
// Instance()) that pass through LumoraSDK to the host activity's Java methods, the
// initialisation flag the SDK's callbacks set, and the routing of analytics events.
// Main thread.
#include <cstdint>
#include <string>

namespace shell::Lumora::SDK {

class KiroSdkTool {
 public:
  static KiroSdkTool& Instance();

  // ---- instance operations ----
  // Debug flag, operation mode, listener, SDK and chat initialisation (by the stage).
  void Init();
  void setDebug(bool isDebug);
  std::string GetUserId();
  std::string GetDeviceId();
  std::string GetOpenAppUrl();
  void InitAdSDK();
  void ShowToast(const std::string& msg);
  void UploadFile(const std::string& filePath);
  void InitChatConfig(int32_t environmentType, const std::string& appKey, const std::string& gameId);
  void loadQuestionData(const std::string& queJson);
  void openQuesitonWeb();
  void OpenDMA(const std::string& userProtocol, const std::string& privateProtocol, bool needPop);
  void OpenURL(const std::string&) {}

  // ---- static operations ----
  static void setOperation(const std::string& operation);
  static void Login(const std::string& channel);
  static void LoginNewAccount();
  static void Bind(const std::string& channel);
  static void Unbind(const std::string& channel);
  static void VerifyAccount(const std::string& channel);
  static void EnterGame(const std::string& channel);
  static void LoadBindInfo(const std::string& accoutnId);
  static bool IsBindAccount(const std::string& channel);
  static bool IsBindThird(const std::string& channel);
  static bool IsBindFacebook();
  static bool IsBindGpg();
  static bool IsBindGoogle();
  static bool IsBindVK();
  static void BindEmail(const std::string& account, const std::string& email, const std::string& password,
                        const std::string& code);
  static void GetEmailCode(const std::string& email, const std::string& language);
  static void VerifyEmailCode(const std::string& email, const std::string& code);
  static void CheckBindEmailStatus(const std::string& account_id);
  static void CheckBindAccountStatus(const std::string& email);
  static void LoginByEmail(const std::string& email, const std::string& password);
  static void updatePwdbyEmail(const std::string& auth_token, const std::string& password);
  static void DeleteAccount();
  static std::string UserId();
  static std::string GetDeviceManuf();
  static std::string GetDeviceModel();
  static std::string GetAdId();
  static std::string GetAppsflyerID();
  static std::string GetAppsflyID() { return GetAppsflyerID(); }
  static std::string GetSDKVersion();
  static bool IsWindowsPlatform();
  static void ShowAd(const std::string& aunit_id);
  static bool IsAdReady(const std::string& aunit_id);
  static void trackEvent(const std::string& channel, const std::string& eventName, const std::string& eventKey,
                         const std::string& eventValue);
  static void TrackRichEvent(const std::string& channel, const std::string& eventName, const std::string& eventInfo);
  static void AFEvent(const std::string& eventName, const std::string& key, const std::string& values);
  static void FirebaseEvent(const std::string& eventName, const std::string& key, const std::string& values);
  static void FirebaseEventMoreAttribute(const std::string& eventName, const std::string& values);
  static void AFEventAndFirebaseEvent(const std::string& eventName, const std::string& key, const std::string& values);
  static void GetFireBaseToken();
  static void CopyData(const std::string& content);
  static void SelectPic(bool isCamera);
  static void SelectAvatar(bool useCamera, int32_t size);
  static void CallSDKShare(const std::string& url);
  static void NativeShare(const std::string& path);
  static void ShowForum(int32_t topMargin, int32_t marginLeft, int32_t marginRight, int32_t marginBottom,
                        const std::string& url);
  static void CloseForum();
  static void JumpToMoudle(const std::string& moudle);
  static void OpenFaq(const std::string& faqId);
  static void OpenServiceChat();
  static void QueryUnreadMessageNumber();
  static void QRLogin(int32_t appId, const std::string& roleId, const std::string& roleName);
  static void UpdateRoleInfo(const std::string& languageCode, const std::string& headBase64);
  // Opens the real-name page for `accId` (address and check suffix are settings).
  static void StartAuthRealName(const std::string& accId);
  static void CheckDeviceSupportASTC();
  static bool IsInited() { return _initedSucess; }
  static void OnInitSuccess() { _initedSucess = true; }
  static void OnInitFailed() { _initedSucess = false; }
  static void OpenBrowser(const std::string& url);
  static void SaveEmailToFirebase(const std::string&) {}

  // The real-name page address for `accId`.
  static std::string RealNameUrl(const std::string& accId);

 private:
  KiroSdkTool() = default;
  static inline bool _initedSucess = false;
};

}  // namespace shell::Lumora::SDK
