#include "sdk/LumoraSDKEventHandler.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "engine/Util.h"
#include "engine/XLuaEvent.h"
#include "platform/base/BoundedJson.h"
#include "platform/scene/ObjectMessages.h"
#include "platform/scene/SceneObject.h"
#include "sdk/InitSdk.h"
#include "sdk/KiroSdkTool.h"
#include "sdk/LumoraSDK.h"
#include "sdk/SecretMask.h"

namespace shell::Lumora {
namespace {

// A debug line: SDK answers carry the login signature and account records, so they stay
// out of production logs and below the facade's level.
void Line(const std::string& text) { Log::Debug(text); }

void Banner(const char* label) {
  Line(std::string(17, '=') + "SDK EventHandler:" + label + "!" + std::string(19, '='));
}

// Raises `event` with `arg` when it has listeners, else writes the no-listener line. A
// failing listener is logged and the next one runs; a listener that destroys the handler
// ends the raise.
void Raise(LumoraSDKEventHandler* handler, const LumoraSDKEventHandler::SdkEvent& event, const std::string& arg,
           const char* noListener) {
  if (event.Empty()) {
    if (noListener) Line(noListener);
    return;
  }
  const Ref<LumoraSDKEventHandler> self(handler);
  event.ForEach([&](const LumoraSDKEventHandler::SdkEvent::Handler& listener) {
    try {
      listener(arg);
    } catch (const std::exception& e) {
      Log::Error("SDK event listener failed: {0}", MaskSecrets(e.what()));
    }
    return static_cast<bool>(self);
  });
}

}  // namespace

LumoraSDKEventHandler* LumoraSDKEventHandler::Instance() {
  if (!mInstance) {
    SceneObject* obj = SceneObject::Create(kObjectName);
    auto* handler = obj->AddComponent<LumoraSDKEventHandler>();
    mInstance = handler;
    handler->Init();
  }
  Line("LumoraSDKEventHandle 实例化");
  return mInstance.Get();
}

void LumoraSDKEventHandler::Dispose() {
  if (LumoraSDKEventHandler* h = mInstance.Get()) SceneObject::DestroyImmediate(h->sceneObject());
  mInstance.Reset();
}

void LumoraSDKEventHandler::Awake() {
  lumorasdk::LumoraSDK::getInstance().setListener(this);
  // Every handler is also a message target of this object.
  using Text = void (LumoraSDKEventHandler::*)(const std::string&);
  using Plain = void (LumoraSDKEventHandler::*)();
  const std::pair<const char*, Text> texts[] = {
      {"KiroNativeBack", &LumoraSDKEventHandler::KiroNativeBack},
      {"onLoginSuccess", &LumoraSDKEventHandler::onLoginSuccess},
      {"onLoginFailed", &LumoraSDKEventHandler::onLoginFailed},
      {"onBindSuccess", &LumoraSDKEventHandler::onBindSuccess},
      {"onBindFailed", &LumoraSDKEventHandler::onBindFailed},
      {"onBindCancel", &LumoraSDKEventHandler::onBindCancel},
      {"unBindSuccess", &LumoraSDKEventHandler::unBindSuccess},
      {"unBindFailed", &LumoraSDKEventHandler::unBindFailed},
      {"fireBaseMsgToken", &LumoraSDKEventHandler::fireBaseMsgToken},
      {"onRewardAdLoadStateChanged", &LumoraSDKEventHandler::onRewardAdLoadStateChanged},
      {"onRewardAdPlayStateChanged", &LumoraSDKEventHandler::onRewardAdPlayStateChanged},
      {"closeAuthRealNameUrl", &LumoraSDKEventHandler::closeAuthRealNameUrl},
      {"PermissionRequestSuccess", &LumoraSDKEventHandler::PermissionRequestSuccess},
      {"PermissionRequestFail", &LumoraSDKEventHandler::PermissionRequestFail},
      {"OnGetChannel", &LumoraSDKEventHandler::OnGetChannel},
      {"bindInfo", &LumoraSDKEventHandler::bindInfo},
      {"CheckPermission", &LumoraSDKEventHandler::CheckPermission},
      {"SetKeyboardHeight", &LumoraSDKEventHandler::SetKeyboardHeight},
      {"onSaveScoreToGameCenterSuccess", &LumoraSDKEventHandler::onSaveScoreToGameCenterSuccess},
      {"onSaveScoreToGameCenterFail", &LumoraSDKEventHandler::onSaveScoreToGameCenterFail},
      {"onSaveAchievmentToGameCenterSuccess", &LumoraSDKEventHandler::onSaveAchievmentToGameCenterSuccess},
      {"onSaveAchievmentToGameCenterFail", &LumoraSDKEventHandler::onSaveAchievmentToGameCenterFail},
  };
  for (const auto& entry : texts) {
    Text method = entry.second;
    ObjectMessages::AddReceiver(this, entry.first, [this, method](const std::string& s) { (this->*method)(s); });
  }
  const std::pair<const char*, Plain> plains[] = {
      {"onInitSuccess", &LumoraSDKEventHandler::onInitSuccess},
      {"onInitFailed", &LumoraSDKEventHandler::onInitFailed},
      {"cancelLogin", &LumoraSDKEventHandler::cancelLogin},
      {"unBindCancel", &LumoraSDKEventHandler::unBindCancel},
      {"deleteAccountResult", &LumoraSDKEventHandler::deleteAccountResult},
  };
  for (const auto& entry : plains) {
    Plain method = entry.second;
    ObjectMessages::AddReceiver(this, entry.first, [this, method](const std::string&) { (this->*method)(); });
  }
}

void LumoraSDKEventHandler::OnDestroy() {
  ObjectMessages::RemoveReceivers(this);
  if (mInstance.Get() == this) mInstance.Reset();
}

void LumoraSDKEventHandler::Init() {
  handlerMap.clear();
  auto text = [this](void (LumoraSDKEventHandler::*m)(const std::string&)) {
    return [this, m](const std::string& s) { (this->*m)(s); };
  };
  handlerMap["onKiroLoginSuccess"] = text(&LumoraSDKEventHandler::onLoginSuccess);
  handlerMap["onKiroLoginFailed"] = text(&LumoraSDKEventHandler::onLoginFailed);
  handlerMap["onKiroBindSuccess"] = text(&LumoraSDKEventHandler::onBindSuccess);
  handlerMap["onKiroBindFailed"] = text(&LumoraSDKEventHandler::onBindFailed);
  handlerMap["onKiroBindCancel"] = text(&LumoraSDKEventHandler::onBindCancel);
  handlerMap["unbindKiroSuccess"] = text(&LumoraSDKEventHandler::unBindSuccess);
  handlerMap["unbindKiroFailed"] = text(&LumoraSDKEventHandler::unBindFailed);
  handlerMap["fireBaseToken"] = text(&LumoraSDKEventHandler::fireBaseMsgToken);
}

std::string LumoraSDKEventHandler::GetStoreChannel() { return InitSdk::storeChannel; }

std::string LumoraSDKEventHandler::GetKeyboardHeight() {
  Line(keyboardHeight);
  return keyboardHeight;
}

void LumoraSDKEventHandler::KiroNativeBack(const std::string& result) {
  Line(result);
  // The scripts get every text, before and whatever the parsing; they may dispose this handler.
  const Ref<LumoraSDKEventHandler> self(this);
  XLuaEvent::Raise("START_LUA_CALLBACK", result);
  if (!self) return;
  try {
    nlohmann::json j = BoundedJson::Parse(result);
    if (!j.is_object()) throw std::runtime_error("not a JSON object");
    auto it = j.find("event_name");
    std::string name = it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    Line("=======KiroNativeBack=======SDK回调方法名：========>" + name);
    if (name == "onInitSuccess") {
      onInitSuccess();
      SDK::KiroSdkTool::OnInitSuccess();
    } else if (name == "onInitFailed") {
      onInitFailed();
      SDK::KiroSdkTool::OnInitFailed();
    } else if (auto h = handlerMap.find(name); h != handlerMap.end()) {
      auto handler = h->second;  // the handler may rebuild the map
      handler(result);
    }
  } catch (const std::exception&) {
    Log::Error("Json Deserialize Failed {0}", MaskSecrets(result));
  }
}

void LumoraSDKEventHandler::onInitSuccess() {
  Banner("Init Success");
  Raise(this, OnInitSuccess, "Init Succeess!", "OnInitSuccess 注册成功！");
}

void LumoraSDKEventHandler::onInitFailed() { Banner("Init Failed"); }

void LumoraSDKEventHandler::onLoginSuccess(const std::string& msg) {
  Banner("Login Success");
  Line(msg);
  Raise(this, OnLoginSuccess, msg, "OnLoginSuccess注册失败！");
}

void LumoraSDKEventHandler::onLoginFailed(const std::string& errMsg) {
  Banner("Login Failed");
  Line(errMsg);
  Raise(this, OnLoginFailed, errMsg, "OnLoginFailed注册失败！");
}

void LumoraSDKEventHandler::cancelLogin() { Banner("Login Cancel"); }

void LumoraSDKEventHandler::onBindSuccess(const std::string& msg) {
  Banner("Bind Success");
  Line(msg);
  if (!OnBindSuccess.Empty()) {
    Raise(this, OnBindSuccess, msg, nullptr);
    return;
  }
  // Nobody listens: keep the binding list for the account.
  nlohmann::json j = BoundedJson::Parse(msg);
  const nlohmann::json& data = j.at("data");
  int32_t accountId = data.at("account_id").get<int32_t>();
  // The parser refused deeper nesting, so the text is rebuilt within that bound.
  Util::SetPlayerData("BindInfo" + std::to_string(accountId), data.at("bind_infos").dump());
  Line("OnBindSuccess注册失败！");
}

void LumoraSDKEventHandler::onBindFailed(const std::string& msg) {
  Banner("Bind Failed");
  Line(msg);
  Raise(this, OnBindFailed, msg, "OnBindFailed注册失败！");
}

void LumoraSDKEventHandler::onBindCancel(const std::string&) { Banner("Bind Cancel"); }

void LumoraSDKEventHandler::unBindSuccess(const std::string& msg) {
  Banner("UnBind Success");
  Line(msg);
  Raise(this, OnUnbindSuccess, msg, "OnUnbindSuccess注册失败！");
}

void LumoraSDKEventHandler::unBindFailed(const std::string& msg) {
  Banner("UnBind Failed");
  Line(msg);
  Raise(this, OnUnbindFailed, msg, "OnUnbindFailed注册失败！");
}

void LumoraSDKEventHandler::unBindCancel() { Banner("Unbind Cancel"); }

void LumoraSDKEventHandler::fireBaseMsgToken(const std::string& msg) { token = msg; }

void LumoraSDKEventHandler::onRewardAdLoadStateChanged(const std::string& msg) {
  Banner("RewardAdLoadStateChanged");
  Line(msg);
  Raise(this, OnRewardAdLoadStateChanged, msg, "OnRewardAdLoadStateChanged注册失败！");
}

void LumoraSDKEventHandler::onRewardAdPlayStateChanged(const std::string& msg) {
  Banner("RewardAdPlayStateChanged");
  Line(msg);
  Raise(this, OnRewardAdPlayStateChanged, msg, "OnRewardAdPlayStateChanged注册失败！");
}

void LumoraSDKEventHandler::deleteAccountResult() {
  Banner("Delete Account Success");
  Raise(this, OnDeleteAccountResult, "Delete Account  Succeess!", "OnDeleteAccountResult注册失败！");
}

void LumoraSDKEventHandler::closeAuthRealNameUrl(const std::string& result) {
  Banner("OnCloseAuthRealName Success");
  Raise(this, OnCloseAuthRealName, result, "OnCloseAuthRealName注册失败！");
}

void LumoraSDKEventHandler::PermissionRequestSuccess(const std::string& type) {
  Line("========LumoraSDKEvent:PermissionRequestSuccess:========" + type);
  Raise(this, OnRequestPermissionSuccess, type, "OnRequestPermissionSuccess注册失败！");
}

void LumoraSDKEventHandler::PermissionRequestFail(const std::string& type) {
  Raise(this, OnRequestPermissionFail, type, "OnRequestPermissionFail注册失败！");
}

void LumoraSDKEventHandler::OnGetChannel(const std::string& channel) {
  Line("Got Channel: " + channel);
  InitSdk::storeChannel = channel;
  Raise(this, OnGetChannelSuccess, channel, nullptr);
}

void LumoraSDKEventHandler::bindInfo(const std::string& info) { Line("========LumoraSDKEvent:bindInfo:========" + info); }

void LumoraSDKEventHandler::CheckPermission(const std::string& hasPermission) {
  Line("========LumoraSDKEvent:CheckPermission:========" + hasPermission);
}

void LumoraSDKEventHandler::onSaveScoreToGameCenterSuccess(const std::string&) { Line("onSaveScoreToGameCenterSuccess 成功！"); }
void LumoraSDKEventHandler::onSaveScoreToGameCenterFail(const std::string&) { Line("onSaveScoreToGameCenterFail 失败！"); }
void LumoraSDKEventHandler::onSaveAchievmentToGameCenterSuccess(const std::string&) {
  Line("onSaveAchievmentToGameCenterSuccess 成功！");
}
void LumoraSDKEventHandler::onSaveAchievmentToGameCenterFail(const std::string&) {
  Line("onSaveAchievmentToGameCenterFail 失败！");
}

}  // namespace shell::Lumora
