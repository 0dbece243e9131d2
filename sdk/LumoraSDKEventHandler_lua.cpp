// Script view of the SDK listener (Lumora.LumoraSDKEventHandler) and the SDK bootstrap
// component (Lumora.InitSdk).
#include "platform/lua/Lua.h"
#include "sdk/InitSdk.h"
#include "sdk/LumoraSDK.h"
#include "sdk/LumoraSDKEventHandler.h"

namespace shell {

using Lumora::InitSdk;
using Lumora::LumoraSDKEventHandler;

LUMORA_LUA_BINDING(LumoraSDKEventHandler) {
  using T = LumoraSDKEventHandler;
  lua::Class<T>("LumoraSDKEventHandler", "The SDK listener: callback messages become events")
      .Namespace("Lumora")
      .NotAddable()
      .StaticProperty("Instance", [] { return T::Instance(); }, "The live listener (made and registered when missing)")
      .StaticField("token", &T::token, "Last push token reported under fireBaseToken")
      .Event("OnInitSuccess", &T::OnInitSuccess, "(msg)")
      .Event("OnLoginSuccess", &T::OnLoginSuccess, "(msg) The SDK's whole JSON text")
      .Event("OnLoginFailed", &T::OnLoginFailed, "(msg)")
      .Event("OnBindSuccess", &T::OnBindSuccess, "(msg)")
      .Event("OnBindFailed", &T::OnBindFailed, "(msg)")
      .Event("OnUnbindSuccess", &T::OnUnbindSuccess, "(msg)")
      .Event("OnUnbindFailed", &T::OnUnbindFailed, "(msg)")
      .Event("OnRewardAdLoadStateChanged", &T::OnRewardAdLoadStateChanged, "(msg)")
      .Event("OnRewardAdPlayStateChanged", &T::OnRewardAdPlayStateChanged, "(msg)")
      .Event("OnDeleteAccountResult", &T::OnDeleteAccountResult, "(msg)")
      .Event("OnCloseAuthRealName", &T::OnCloseAuthRealName, "(msg)")
      .Event("OnRequestPermissionSuccess", &T::OnRequestPermissionSuccess, "(msg)")
      .Event("OnRequestPermissionFail", &T::OnRequestPermissionFail, "(msg)")
      .Event("OnGetChannelSuccess", &T::OnGetChannelSuccess, "(msg)")
      .Event("OnCheckPermission", &T::OnCheckPermission, "(msg)")
      .Event("OnSaveScoreToGameCenterSuccess", &T::OnSaveScoreToGameCenterSuccess, "(msg)")
      .Event("OnSaveScoreToGameCenterFail", &T::OnSaveScoreToGameCenterFail, "(msg)")
      .Event("OnSaveAchievmentToGameCenterSuccess", &T::OnSaveAchievmentToGameCenterSuccess, "(msg)")
      .Event("OnSaveAchievmentToGameCenterFail", &T::OnSaveAchievmentToGameCenterFail, "(msg)")
      .Method("Init", &T::Init)
      .Static("Dispose", &T::Dispose)
      .Method("GetStoreChannel", &T::GetStoreChannel)
      .Method("GetKeyboardHeight", &T::GetKeyboardHeight)
      .Method("SetKeyboardHeight", &T::SetKeyboardHeight, "(data)")
      .Method("KiroNativeBack", &T::KiroNativeBack, "(result) The general JSON callback")
      .Method("onInitSuccess", &T::onInitSuccess)
      .Method("onInitFailed", &T::onInitFailed)
      .Method("onLoginSuccess", &T::onLoginSuccess, "(msg)")
      .Method("onLoginFailed", &T::onLoginFailed, "(errMsg)")
      .Method("cancelLogin", &T::cancelLogin)
      .Method("onBindSuccess", &T::onBindSuccess, "(msg)")
      .Method("onBindFailed", &T::onBindFailed, "(msg)")
      .Method("onBindCancel", &T::onBindCancel, "(msg)")
      .Method("unBindSuccess", &T::unBindSuccess, "(msg)")
      .Method("unBindFailed", &T::unBindFailed, "(msg)")
      .Method("unBindCancel", &T::unBindCancel)
      .Method("fireBaseMsgToken", &T::fireBaseMsgToken, "(msg)")
      .Method("onRewardAdLoadStateChanged", &T::onRewardAdLoadStateChanged, "(msg)")
      .Method("onRewardAdPlayStateChanged", &T::onRewardAdPlayStateChanged, "(msg)")
      .Method("deleteAccountResult", &T::deleteAccountResult)
      .Method("closeAuthRealNameUrl", &T::closeAuthRealNameUrl, "(result)")
      .Method("PermissionRequestSuccess", &T::PermissionRequestSuccess, "(type)")
      .Method("PermissionRequestFail", &T::PermissionRequestFail, "(type)")
      .Method("OnGetChannel", &T::OnGetChannel, "(channel)")
      .Method("bindInfo", &T::bindInfo, "(info)")
      .Method("CheckPermission", &T::CheckPermission, "(hasPermission)")
      .Method("onSaveScoreToGameCenterSuccess", &T::onSaveScoreToGameCenterSuccess, "(result)")
      .Method("onSaveScoreToGameCenterFail", &T::onSaveScoreToGameCenterFail, "(result)")
      .Method("onSaveAchievmentToGameCenterSuccess", &T::onSaveAchievmentToGameCenterSuccess, "(result)")
      .Method("onSaveAchievmentToGameCenterFail", &T::onSaveAchievmentToGameCenterFail, "(result)");

  lua::Class<InitSdk>("InitSdk", "The launcher scene's SDK bootstrap")
      .Namespace("Lumora")
      .Constant("StageFileName", InitSdk::StageFileName)
      .StaticField("Stage", &InitSdk::Stage)
      .StaticField("LocalVersion", &InitSdk::LocalVersion)
      .StaticField("PkgVersion", &InitSdk::PkgVersion)
      .StaticField("topNotchHeight", &InitSdk::topNotchHeight)
      .StaticField("bottomNotchHeight", &InitSdk::bottomNotchHeight)
      .StaticField("firebaseToken", &InitSdk::firebaseToken)
      .StaticField("storeChannel", &InitSdk::storeChannel)
      .StaticProperty("lumoraSDKInstance", []() -> lumorasdk::LumoraSDK& { return lumorasdk::LumoraSDK::getInstance(); })
      .Method("JavaCallLua", &InitSdk::JavaCallLua, "(jsonStr) Raises the event named by luaFun")
      .Static("AutoLogin", &InitSdk::AutoLogin)
      .Static("GusetLogin", &InitSdk::GusetLogin)
      .Static("GetCountry", &InitSdk::GetCountry)
      .Static("GetChannel", &InitSdk::GetChannel)
      .Static("pressBack", &InitSdk::pressBack, "(isPressed)")
      .Static("TrackGameEvent", &InitSdk::TrackGameEvent, "(eventName, key, value, player_id, server_id) To /auth/reportevent")
      .Static("Base64ToImg", &InitSdk::Base64ToImg, "(data, imgFileName) The written file's path")
      .Static("ForceCrash", &InitSdk::ForceCrash, "Crashes the process at once");
}

}  // namespace shell
