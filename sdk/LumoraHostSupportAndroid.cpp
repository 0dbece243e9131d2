#include "sdk/LumoraHostSupportAndroid.h"

#include "engine/Log.h"
#include "platform/base/Settings.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "sdk/LumoraSDKListener.h"

namespace shell::lumorasdk {
namespace {
// The debug flag and the picture source travel as texts.
const char* Flag(bool b) { return b ? "1" : "2"; }
}  // namespace

LumoraHostSupportAndroid& LumoraHostSupportAndroid::getInstance() {
  static auto* instance = new LumoraHostSupportAndroid();  // lives for the process
  return *instance;
}

void LumoraHostSupportAndroid::EnsureHost() {
  if (hostTaken_) return;
  hostTaken_ = true;
  java_ = JavaBridge::Start();
  if (!java_) return;
  try {
    activity_ = JavaClass::Find(Settings::Get("java.hostPlayerClass", "com.lumora.host.HostPlayer"))
                    .GetStatic<JavaObject>("currentActivity");
  } catch (const JavaError& e) {
    Log::Error("SDK host: no current activity: {0}", e.what());
  }
}

const JavaObject& LumoraHostSupportAndroid::activity() {
  RunDeferred();
  EnsureHost();
  return activity_;
}

bool LumoraHostSupportAndroid::Defer(std::function<void()> call) {
  if (hostTaken_ || !JavaBridge::IsStarting()) return false;
  deferred_.push_back(std::move(call));
  Engine* engine = Engine::Current();
  if (!flushHook_ && engine) {
    // Runs the queue in the first frame after the start has ended.
    flushHook_ = engine->AddFrameHook(Engine::HookPhase::PreTasks, [this, engine] {
      if (JavaBridge::IsStarting()) return;
      engine->RemoveFrameHook(std::exchange(flushHook_, 0));
      RunDeferred();
    });
  }
  return true;
}

void LumoraHostSupportAndroid::RunDeferred() {
  if (deferred_.empty()) return;
  EnsureHost();
  auto calls = std::exchange(deferred_, {});
  for (auto& call : calls) {
    try {
      call();
    } catch (const std::exception& e) {
      Log::Error("SDK call queued during the Java start failed: {0}", e.what());
    }
  }
}

template <class R>
R LumoraHostSupportAndroid::Call(const char* method, const JavaArgs& args) {
  if constexpr (std::is_void_v<R>) {
    if (Defer([this, m = std::string(method), args] { Call(m.c_str(), args); })) return;
  }
  RunDeferred();
  EnsureHost();
  if (!java_) {
    Log::Debug("SDK call {0} skipped: no Java VM", method);
    if constexpr (!std::is_void_v<R>) return R{};
    else return;
  }
  if (activity_.IsNull()) throw JavaError(std::string("SDK call ") + method + ": current activity is null");
  return activity_.Call<R>(method, args);
}

void LumoraHostSupportAndroid::setListener(LumoraSDKListener* listener) {
  std::string name = listener && listener->sceneObject() ? listener->sceneObject()->name() : std::string();
  Log::Debug("setListener: {0}", name);
  if (!listener) {
    Log::Error("set LumoraSDKListener error, listener is null");
    return;
  }
  auto registerListener = [this, name] {
    if (activity_.IsNull()) {
      Log::Error("setListener error, current activity is null");
      return;
    }
    activity_.Call(kSetListenerMethod, {name});
  };
  if (Defer(registerListener)) return;
  RunDeferred();
  EnsureHost();
  registerListener();
}

void LumoraHostSupportAndroid::setDebug(bool isDebug) { Call("requestDebug", {Flag(isDebug)}); }
void LumoraHostSupportAndroid::setOperation(const std::string& operation) { Call("requestABServer", {operation}); }

void LumoraHostSupportAndroid::init(const std::string& gameId, const std::string& channel, const std::string& mode,
                                    const std::string& countryCode, bool flag) {
  Call("requestCountryCode", {countryCode});
  Call("requestABServer", {mode});
  Call("requestInit", {gameId, channel, flag});
}

void LumoraHostSupportAndroid::login(const std::string& channel) { Call("requestLogin", {channel}); }
void LumoraHostSupportAndroid::loginNewAccount() { Call("requestLoginNewAccount"); }
void LumoraHostSupportAndroid::bind(const std::string& channel) { Call("requestBind", {channel}); }
void LumoraHostSupportAndroid::unbind(const std::string& channel) { Call("requestUnBind", {channel}); }
void LumoraHostSupportAndroid::verifyAccount(const std::string& channel) { Call("verifyAccount", {channel}); }
void LumoraHostSupportAndroid::enterGame(const std::string& channel) { Call("enterGame", {channel}); }
void LumoraHostSupportAndroid::loadBindInfo(const std::string& accountId) { Call("requestBindInfo", {accountId}); }
bool LumoraHostSupportAndroid::isBindThird(const std::string& channel) { return Call<bool>("requestIsBind", {channel}); }
bool LumoraHostSupportAndroid::isBindFacebook() { return Call<bool>("requestIsBindFaceBook"); }
bool LumoraHostSupportAndroid::isBindGpg() { return Call<bool>("requestIsBindGPG"); }
bool LumoraHostSupportAndroid::isBindGoogle() { return Call<bool>("requestIsBindGoogle"); }
bool LumoraHostSupportAndroid::isBindVK() { return Call<bool>("requestIsBindVK"); }

void LumoraHostSupportAndroid::bindEmail(const std::string& account, const std::string& email, const std::string& password,
                                         const std::string& code) {
  Call("bindEmail", {account, email, password, code});
}
void LumoraHostSupportAndroid::getEmailCode(const std::string& email, const std::string& language) {
  Call("getEmailCode", {email, language});
}
void LumoraHostSupportAndroid::verifyEmailCode(const std::string& email, const std::string& code) {
  Call("verifyEmailCode", {email, code});
}
void LumoraHostSupportAndroid::checkBindEmailStatus(const std::string& accountId) { Call("checkBindEmailStatus", {accountId}); }
void LumoraHostSupportAndroid::checkBindAccountStatus(const std::string& email) { Call("checkBindAccountStatus", {email}); }
void LumoraHostSupportAndroid::loginByEmail(const std::string& email, const std::string& password) {
  Call("requestEmailLogin", {email, password});
}
void LumoraHostSupportAndroid::updatePwdByEmail(const std::string& authToken, const std::string& password) {
  Call("requestUpdatePwd", {authToken, password});
}
void LumoraHostSupportAndroid::deleteAccount() { Call("deleteAccount"); }

std::string LumoraHostSupportAndroid::getUserId() { return Call<std::string>("getUserId"); }
std::string LumoraHostSupportAndroid::getDeviceId() { return Call<std::string>("getDeviceID"); }
std::string LumoraHostSupportAndroid::getDeviceManuf() { return Call<std::string>("requestDeviceManuf"); }
std::string LumoraHostSupportAndroid::getDeviceModel() { return Call<std::string>("requestDeviceModel"); }
std::string LumoraHostSupportAndroid::getAdId() { return Call<std::string>("getAdId"); }
std::string LumoraHostSupportAndroid::getAppsflyerId() { return Call<std::string>("getAppsFlyerId"); }
std::string LumoraHostSupportAndroid::getSDKVersion() { return Call<std::string>("getSDKVersion"); }
std::string LumoraHostSupportAndroid::getOpenAppUrl() { return Call<std::string>("getOpenByUrl"); }
bool LumoraHostSupportAndroid::isWindowsPlatform() { return Call<bool>("isWindowsPlatForm"); }

void LumoraHostSupportAndroid::initAdSDK() { Call("requestInitAdSDK"); }
void LumoraHostSupportAndroid::showAd(const std::string& unitId) { Call("showAd", {unitId}); }
bool LumoraHostSupportAndroid::isAdReady(const std::string& unitId) { return Call<bool>("isReady", {unitId}); }

void LumoraHostSupportAndroid::trackEvent(const std::string& eventName, const std::string& values) {
  Call("trackEvent", {eventName, values});
}
void LumoraHostSupportAndroid::trackEvent(const std::string& eventName, const std::string& key, const std::string& values) {
  Call("trackEvent", {eventName, key, values});
}
void LumoraHostSupportAndroid::firebaseEvent(const std::string& eventName, const std::string& values) {
  Call("requestFireBaseEvent", {eventName, values});
}
void LumoraHostSupportAndroid::firebaseEvent(const std::string& eventName, const std::string& key,
                                             const std::string& values) {
  Call("requestFireBaseEvent", {eventName, key, values});
}
void LumoraHostSupportAndroid::getFireBaseToken() { Call("getFireBaseToken"); }

void LumoraHostSupportAndroid::showToast(const std::string& message) { Call("showMsg", {message}); }
void LumoraHostSupportAndroid::copyData(const std::string& content) { Call("copy", {content}); }
void LumoraHostSupportAndroid::selectPic(bool isCamera) { Call("selectImage", {Flag(isCamera)}); }
void LumoraHostSupportAndroid::selectAvatar(bool useCamera, int32_t size) {
  Call("selectCustomImage", {Flag(useCamera), size, size});
}
void LumoraHostSupportAndroid::uploadFile(const std::string& filePath) { Call("uploadFile", {filePath}); }
void LumoraHostSupportAndroid::callSDKShare(const std::string& url) { Call("requestCallSDKShare", {url}); }
void LumoraHostSupportAndroid::nativeShare(const std::string& path) { Call("sharePic", {path}); }
void LumoraHostSupportAndroid::showForum(int32_t topMargin, int32_t marginLeft, int32_t marginRight, int32_t marginBottom,
                                         const std::string& url) {
  Call("showCommunity", {topMargin, marginLeft, marginRight, marginBottom, url});
}
void LumoraHostSupportAndroid::closeForum() { Call("dismissCommunity"); }
void LumoraHostSupportAndroid::jumpToEntry(const std::string& entry) { Call("jumpToEntry", {entry}); }
void LumoraHostSupportAndroid::queryUnreadMessageNumber() { Call("queryUnreadMessageNumber"); }
void LumoraHostSupportAndroid::qrLogin(int32_t appId, const std::string& roleId, const std::string& roleName) {
  Call("qrCodeScan", {appId, roleId, roleName});
}
void LumoraHostSupportAndroid::updateUserInfo(const std::string& languageCode, const std::string& sdkAccountId,
                                              const std::string& gameAccountId, const std::string& roleId,
                                              const std::string& serverId, const std::string& nickname,
                                              const std::string& headBase64, const std::string& deviceId) {
  Call("updateUserInfo", {languageCode, sdkAccountId, gameAccountId, roleId, serverId, nickname, headBase64, deviceId});
}
void LumoraHostSupportAndroid::initChatConfig(int32_t environmentType, const std::string& appKey, const std::string& gameId) {
  Call("initConfig", {environmentType, appKey, gameId});
}
void LumoraHostSupportAndroid::loadQuestionData(const std::string& json) { Call("loadQuestionData", {json}); }
void LumoraHostSupportAndroid::openQuestionWeb() { Call("requestOpenWebView"); }
void LumoraHostSupportAndroid::openDMA(const std::string& userProtocol, const std::string& privateProtocol, bool needPop) {
  Call("openMDA", {userProtocol, privateProtocol, needPop});
}
void LumoraHostSupportAndroid::startAuthRealName(const std::string& url) { Call("startAuthRealName", {url}); }
void LumoraHostSupportAndroid::supportASTC(bool supported) { Call("supportASTC", {supported}); }

}  // namespace shell::lumorasdk
