// Script view of the SDK facade (Lumora.SDK.KiroSdkTool), the platform-neutral facade and
// the SDK records.
#include "platform/base/BoundedJson.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaJson.h"
#include "sdk/AccountData.h"
#include "sdk/KiroBaseResult.h"
#include "sdk/KiroChannel.h"
#include "sdk/KiroSDKLog.h"
#include "sdk/KiroSdkTool.h"
#include "sdk/LumoraSDK.h"

namespace shell {

using Lumora::SDK::KiroSdkTool;

namespace {

using Lumora::SDK::AccountData;
using Lumora::SDK::Json;
using Lumora::SDK::JsonFieldList;
using Lumora::SDK::JsonInfo;
using Lumora::SDK::KiroBaseResult;

// The mapped properties as an array of {Name, JsonName, IsList}.
lua::LuaValue FieldInfo(lua_State* L, const JsonFieldList& fields) {
  lua_createtable(L, static_cast<int>(fields.size()), 0);
  lua_Integer i = 0;
  for (const auto& f : fields) {
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, f.name.data(), f.name.size());
    lua_setfield(L, -2, "Name");
    lua_pushlstring(L, f.jsonName.data(), f.jsonName.size());
    lua_setfield(L, -2, "JsonName");
    lua_pushboolean(L, f.isList);
    lua_setfield(L, -2, "IsList");
    lua_rawseti(L, -2, ++i);
  }
  lua::LuaValue v = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

// InstantiateType(type, value) for scripts: value is a JSON text or a table.
lua::LuaValue InstantiateRecord(lua_State* L, lua::ClassRef type, const lua::LuaValue& value) {
  if (!type.cls || !type.cls->type) return {};
  Json decoded;
  if (value.Type() == LUA_TSTRING) {
    decoded = BoundedJson::Parse<Json>(value.As<std::string>());
  } else {
    value.Push(L);
    try {
      decoded = lua::LuaToJson<Json>(L, -1);
    } catch (...) {
      lua_pop(L, 1);
      throw;
    }
    lua_pop(L, 1);
  }
  std::shared_ptr<Lumora::SDK::JsonSerializable> made = JsonInfo::InstantiateType(*type.cls->type, decoded);
  if (!made) return {};
  if (auto a = std::dynamic_pointer_cast<AccountData>(made)) lua::PushArg(L, a);
  else if (auto r = std::dynamic_pointer_cast<KiroBaseResult>(made)) lua::PushArg(L, r);
  else return {};
  lua::LuaValue v = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

}  // namespace

LUMORA_LUA_BINDING(KiroSdkTool) {
  using T = KiroSdkTool;
  lua::Class<T>("KiroSdkTool", "The publisher SDK: each operation ends as a Java call on the host activity")
      .Namespace("Lumora.SDK")
      .StaticProperty("Instance", []() -> T& { return T::Instance(); })
      .Method("Init", &T::Init, "Debug flag, listener, SDK and chat initialisation by the stage")
      .Method("setDebug", &T::setDebug, "(isDebug)")
      .Static("setOperation", &T::setOperation, "(operation)")
      .Static("Login", &T::Login, "(channel) Answered by OnLoginSuccess / OnLoginFailed")
      .Static("LoginNewAccount", &T::LoginNewAccount)
      .Static("Bind", &T::Bind, "(channel)")
      .Static("Unbind", &T::Unbind, "(channel)")
      .Static("VerifyAccount", &T::VerifyAccount, "(channel)")
      .Static("EnterGame", &T::EnterGame, "(channel)")
      .Static("LoadBindInfo", &T::LoadBindInfo, "(accountId)")
      .Static("IsBindAccount", &T::IsBindAccount, "(channel)")
      .Static("IsBindThird", &T::IsBindThird, "(channel)")
      .Static("IsBindFacebook", &T::IsBindFacebook)
      .Static("IsBindGpg", &T::IsBindGpg)
      .Static("IsBindGoogle", &T::IsBindGoogle)
      .Static("IsBindVK", &T::IsBindVK)
      .Static("BindEmail", &T::BindEmail, "(account, email, password, code)")
      .Static("GetEmailCode", &T::GetEmailCode, "(email, language)")
      .Static("VerifyEmailCode", &T::VerifyEmailCode, "(email, code)")
      .Static("CheckBindEmailStatus", &T::CheckBindEmailStatus, "(accountId)")
      .Static("CheckBindAccountStatus", &T::CheckBindAccountStatus, "(email)")
      .Static("LoginByEmail", &T::LoginByEmail, "(email, password)")
      .Static("updatePwdbyEmail", &T::updatePwdbyEmail, "(authToken, password)")
      .Static("DeleteAccount", &T::DeleteAccount)
      .Method("GetUserId", &T::GetUserId)
      .Static("UserId", &T::UserId)
      .Method("GetDeviceId", &T::GetDeviceId)
      .Static("GetDeviceManuf", &T::GetDeviceManuf)
      .Static("GetDeviceModel", &T::GetDeviceModel)
      .Static("GetAdId", &T::GetAdId)
      .Static("GetAppsflyerID", &T::GetAppsflyerID)
      .Static("GetAppsflyID", &T::GetAppsflyID)
      .Static("GetSDKVersion", &T::GetSDKVersion)
      .Method("GetOpenAppUrl", &T::GetOpenAppUrl)
      .Static("IsWindowsPlatform", &T::IsWindowsPlatform)
      .Method("InitAdSDK", &T::InitAdSDK)
      .Static("ShowAd", &T::ShowAd, "(adUnitId)")
      .Static("IsAdReady", &T::IsAdReady, "(adUnitId)")
      .Static("trackEvent", &T::trackEvent, "(channel, eventName, eventKey, eventValue) AppsFlyer or Firebase")
      .Static("TrackRichEvent", &T::TrackRichEvent, "(channel, eventName, eventInfo) AppsFlyer or Firebase")
      .Static("AFEvent", &T::AFEvent, "(eventName, key, values)")
      .Static("FirebaseEvent", &T::FirebaseEvent, "(eventName, key, values)")
      .Static("FirebaseEventMoreAttribute", &T::FirebaseEventMoreAttribute, "(eventName, values)")
      .Static("AFEventAndFirebaseEvent", &T::AFEventAndFirebaseEvent, "(eventName, key, values)")
      .Static("GetFireBaseToken", &T::GetFireBaseToken)
      .Method("ShowToast", &T::ShowToast, "(msg)")
      .Static("CopyData", &T::CopyData, "(content)")
      .Static("SelectPic", &T::SelectPic, "(isCamera)")
      .Static("SelectAvatar", &T::SelectAvatar, "(useCamera, size)")
      .Method("UploadFile", &T::UploadFile, "(filePath)")
      .Static("CallSDKShare", &T::CallSDKShare, "(url)")
      .Static("NativeShare", &T::NativeShare, "(path)")
      .Static("ShowForum", &T::ShowForum, "(topMargin, marginLeft, marginRight, marginBottom, url)")
      .Static("CloseForum", &T::CloseForum)
      .Static("JumpToMoudle", &T::JumpToMoudle, "(moduleName)")
      .Static("OpenFaq", &T::OpenFaq, "(faqId)")
      .Static("OpenServiceChat", &T::OpenServiceChat)
      .Static("QueryUnreadMessageNumber", &T::QueryUnreadMessageNumber)
      .Static("QRLogin", &T::QRLogin, "(appId, roleId, roleName)")
      .Static("UpdateRoleInfo", &T::UpdateRoleInfo, "(languageCode, headBase64)")
      .Method("InitChatConfig", &T::InitChatConfig, "(environmentType, appKey, gameId)")
      .Method("loadQuestionData", &T::loadQuestionData, "(json)")
      .Method("openQuesitonWeb", &T::openQuesitonWeb)
      .Method("OpenDMA", &T::OpenDMA, "(userProtocol, privateProtocol, needPop)")
      .Static("StartAuthRealName", &T::StartAuthRealName, "(accId)")
      .Static("CheckDeviceSupportASTC", &T::CheckDeviceSupportASTC)
      .Static("IsInited", &T::IsInited)
      .Static("OnInitSuccess", &T::OnInitSuccess)
      .Static("OnInitFailed", &T::OnInitFailed)
      .Static("OpenBrowser", &T::OpenBrowser, "(url)")
      .Method("OpenURL", &T::OpenURL, "(url)")
      .Static("SaveEmailToFirebase", &T::SaveEmailToFirebase, "(email)");

  using lumorasdk::LumoraSDK;
  lua::Class<LumoraSDK>("LumoraSDK", "The platform-neutral SDK facade and its vocabulary")
      .Namespace("lumorasdk")
      .Static("getInstance", []() -> LumoraSDK& { return LumoraSDK::getInstance(); })
      .Constant("FACEBOOK", LumoraSDK::FACEBOOK)
      .Constant("GOOGLE", LumoraSDK::GOOGLE)
      .Constant("APPLE", LumoraSDK::APPLE)
      .Constant("LINE", LumoraSDK::LINE)
      .Constant("VK", LumoraSDK::VK)
      .Constant("GPG", LumoraSDK::GPG)
      .Constant("TOURIST", LumoraSDK::TOURIST)
      .Constant("GAMECENTER", LumoraSDK::GAMECENTER)
      .Constant("HUAWEI", LumoraSDK::HUAWEI)
      .Constant("TWITTER", LumoraSDK::TWITTER)
      .Constant("LOADING", LumoraSDK::LOADING)
      .Constant("LOADED", LumoraSDK::LOADED)
      .Constant("LOAD_FAILED", LumoraSDK::LOAD_FAILED)
      .Constant("PLAY_CLOSE", LumoraSDK::PLAY_CLOSE)
      .Constant("PLAY_END", LumoraSDK::PLAY_END)
      .Constant("PLAY_FAILED", LumoraSDK::PLAY_FAILED)
      .Constant("PLAY_SUCCESS", LumoraSDK::PLAY_SUCCESS)
      .Constant("RELEASE", LumoraSDK::RELEASE)
      .Constant("BETA", LumoraSDK::BETA)
      .Constant("FORMAL", LumoraSDK::FORMAL)
      .Constant("ADVANCE", LumoraSDK::ADVANCE)
      .Method("ISSupportASTC", &LumoraSDK::ISSupportASTC)
      .Method("openURL", &LumoraSDK::openURL, "(url)");

  using namespace Lumora::SDK;
  lua::Class<KiroChannel>("KiroChannel", "Channel names of the publisher SDK")
      .Namespace("Lumora.SDK")
      .Constant("FACEBOOK", KiroChannel::FACEBOOK)
      .Constant("GOOGLE", KiroChannel::GOOGLE)
      .Constant("APPLE", KiroChannel::APPLE)
      .Constant("VK", KiroChannel::VK)
      .Constant("GUEST", KiroChannel::GUEST)
      .Constant("APPSFLYER", KiroChannel::APPSFLYER)
      .Constant("FIREBASE", KiroChannel::FIREBASE);

  lua::Class<AccountData>("AccountData", "The publisher's account record")
      .Namespace("Lumora.SDK")
      .Constructor<>()
      .Constructor([](const std::string& json) { return std::make_unique<AccountData>(std::string_view(json)); },
                   "(json) Filled from a JSON text")
      .Field("AccountId", &AccountData::AccountId)
      .Field("BindInfos", &AccountData::BindInfos)
      .Field("Channel", &AccountData::Channel)
      .Field("GameId", &AccountData::GameId)
      .Field("Sign", &AccountData::Sign)
      .Field("Timestamp", &AccountData::Timestamp)
      .Field("UnbindId", &AccountData::UnbindId)
      .Method("Fill", [](AccountData& self, const std::string& json) { self.Fill(std::string_view(json)); },
              "(json) Fills the mapped properties from a JSON text")
      .Property("JsonDict", [](const AccountData& a, lua_State* L) { return lua::JsonValue(L, a.JsonDict()); },
                "Non-null properties keyed by property names")
      .Property("MemberJsonDict", [](const AccountData& a, lua_State* L) { return lua::JsonValue(L, a.MemberJsonDict()); },
                "Non-null properties keyed by JSON member names")
      .Method("ToString", &AccountData::ToString, "JSON text keyed by member names")
      .Method("ToJsonString", &AccountData::ToJsonString, "JSON text keyed by property names");

  lua::Class<KiroBaseResult>("KiroBaseResult", "The publisher's result envelope")
      .Namespace("Lumora.SDK")
      .Constructor<>()
      .Field("Code", &KiroBaseResult::Code)
      .Field("Data", &KiroBaseResult::Data)
      .Field("Message", &KiroBaseResult::Message)
      .Method("Fill", [](KiroBaseResult& self, const std::string& json) { self.Fill(std::string_view(json)); },
              "(json) Fills the mapped properties from a JSON text")
      .Property("JsonDict", [](const KiroBaseResult& r, lua_State* L) { return lua::JsonValue(L, r.JsonDict()); })
      .Property("MemberJsonDict", [](const KiroBaseResult& r, lua_State* L) { return lua::JsonValue(L, r.MemberJsonDict()); })
      .Method("ToString", &KiroBaseResult::ToString)
      .Method("ToJsonString", &KiroBaseResult::ToJsonString);

  lua::Class<JsonInfo>("JsonInfo", "Mapped properties and one-value constructors of the SDK records")
      .Namespace("Lumora.SDK")
      .Static("GetInfo", [](lua_State* L, const AccountData& t) { return FieldInfo(L, JsonInfo::GetInfo(t)); },
              "(target) The record's mapped properties: {Name, JsonName, IsList} each; empty for other values")
      .Static("GetInfo", [](lua_State* L, const KiroBaseResult& t) { return FieldInfo(L, JsonInfo::GetInfo(t)); })
      .Static("GetInfo", [](lua_State* L, const lua::LuaValue&) { return FieldInfo(L, {}); })
      .Static("InstantiateType", &InstantiateRecord,
              "(type, value) A new record of a record class from a JSON text or table; nil for other classes");

  lua::Enum<KiroSDKLog::Level>("Level")
      .Namespace("Lumora.SDK.KiroSDKLog")
      .Value("None", KiroSDKLog::Level::None)
      .Value("Log", KiroSDKLog::Level::Log)
      .Value("Warning", KiroSDKLog::Level::Warning)
      .Value("Error", KiroSDKLog::Level::Error);
  lua::Class<KiroSDKLog>("KiroSDKLog", "Leveled SDK log lines")
      .Namespace("Lumora.SDK")
      .StaticProperty(
          "level", [] { return KiroSDKLog::level.load(); }, [](KiroSDKLog::Level l) { KiroSDKLog::SetLevel(l); },
          "Lowest kind of line written")
      .Static("SetLevel", &KiroSDKLog::SetLevel, "(level)")
      .Static("Log", [](const std::string& m) { KiroSDKLog::Log(m); }, "(msg)")
      .Static("LogWarning", [](const std::string& m) { KiroSDKLog::LogWarning(m); }, "(msg)")
      .Static("LogError", [](const std::string& m) { KiroSDKLog::LogError(m); }, "(msg)")
      .Static("FullLog", [](const std::string& m) { KiroSDKLog::FullLog(m); }, "(msg)");
}

}  // namespace shell
