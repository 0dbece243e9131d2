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
      .Event("OnInitSuccess", &T::OnInitSuccess)
      .Event("OnLoginSuccess", &T::OnLoginSuccess, "(msg) The SDK's whole JSON text")
      .Event("OnLoginFailed", &T::OnLoginFailed)
      .Event("OnBindSuccess", &T::OnBindSuccess)
      .Event("OnBindFailed", &T::OnBindFailed)
      .Event("OnUnbindSuccess", &T::OnUnbindSuccess)
      .Event("OnUnbindFailed", &T::OnUnbindFailed)
      .Event("OnRewardAdLoadStateChanged", &T::OnRewardAdLoadStateChanged)
      .Event("OnRewardAdPlayStateChanged", &T::OnRewardAdPlayStateChanged)
      .Event("OnDeleteAccountResult", &T::OnDeleteAccountResult)
      .Event("OnCloseAuthRealName", &T::OnCloseAuthRealName)
      .Event("OnRequestPermissionSuccess", &T::OnRequestPermissionSuccess)
      .Event("OnRequestPermissionFail", &T::OnRequestPermissionFail)
      .Event("OnGetChannelSuccess", &T::OnGetChannelSuccess)
      .Event("OnCheckPermission", &T::OnCheckPermission)
      .Event("OnSaveScoreToGameCenterSuccess", &T::OnSaveScoreToGameCenterSuccess)
      .Event("OnSaveScoreToGameCenterFail", &T::OnSaveScoreToGameCenterFail)
      .Event("OnSaveAchievmentToGameCenterSuccess", &T::OnSaveAchievmentToGameCenterSuccess)
      .Event("OnSaveAchievmentToGameCenterFail", &T::OnSaveAchievmentToGameCenterFail)
      .Method("Init", &T::Init)
      .Static("Dispose", &T::Dispose)
      .Method("GetStoreChannel", &T::GetStoreChannel)
      .Method("GetKeyboardHeight", &T::GetKeyboardHeight)
      .Method("SetKeyboardHeight", &T::SetKeyboardHeight)
      .Method("KiroNativeBack", &T::KiroNativeBack, "(result) The general JSON callback")
      .Method("onInitSuccess", &T::onInitSuccess)
      .Method("onInitFailed", &T::onInitFailed)
      .Method("onLoginSuccess", &T::onLoginSuccess)
      .Method("onLoginFailed", &T::onLoginFailed)
      .Method("cancelLogin", &T::cancelLogin)
      .Method("onBindSuccess", &T::onBindSuccess)
      .Method("onBindFailed", &T::onBindFailed)
      .Method("onBindCancel", &T::onBindCancel)
      .Method("unBindSuccess", &T::unBindSuccess)
      .Method("unBindFailed", &T::unBindFailed)
      .Method("unBindCancel", &T::unBindCancel)
      .Method("fireBaseMsgToken", &T::fireBaseMsgToken)
      .Method("onRewardAdLoadStateChanged", &T::onRewardAdLoadStateChanged)
      .Method("onRewardAdPlayStateChanged", &T::onRewardAdPlayStateChanged)
      .Method("deleteAccountResult", &T::deleteAccountResult)
      .Method("closeAuthRealNameUrl", &T::closeAuthRealNameUrl)
      .Method("PermissionRequestSuccess", &T::PermissionRequestSuccess)
      .Method("PermissionRequestFail", &T::PermissionRequestFail)
      .Method("OnGetChannel", &T::OnGetChannel)
      .Method("bindInfo", &T::bindInfo)
      .Method("CheckPermission", &T::CheckPermission)
      .Method("onSaveScoreToGameCenterSuccess", &T::onSaveScoreToGameCenterSuccess)
      .Method("onSaveScoreToGameCenterFail", &T::onSaveScoreToGameCenterFail)
      .Method("onSaveAchievmentToGameCenterSuccess", &T::onSaveAchievmentToGameCenterSuccess)
      .Method("onSaveAchievmentToGameCenterFail", &T::onSaveAchievmentToGameCenterFail);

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
      .Static("pressBack", &InitSdk::pressBack)
      .Static("TrackGameEvent", &InitSdk::TrackGameEvent, "(eventName, key, value, player_id, server_id) To /auth/reportevent")
      .Static("Base64ToImg", &InitSdk::Base64ToImg, "(data, imgFileName) The written file's path")
      .Static("ForceCrash", &InitSdk::ForceCrash, "Crashes the process at once");
}

}  // namespace shell
